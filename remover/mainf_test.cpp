// The removal inside the test's process, for what a program run cannot
// show: the run when its window goes away under it.
#include <gtest/gtest.h>

#include "platform/registry/registry_file.h"
#include "remover/mainf.h"
#include "sim/testing/sandbox.h"

namespace {

TEST(RemovalRun, EndsQuietlyWhenItsWindowGoesAwayMeanwhile) {
  TSandbox box;
  ASSERT_EQ(box.Install().ExitCode, 0);
  TApplication app(nullptr);
  app.Initialize();
  app.CreateForm(frmMain);
  TWeakRef<TfrmMain> form(frmMain);
  // Another window frees the remover's in the messages the run lets through
  // after its first step's text.
  auto* other = new TForm(nullptr);
  other->SetMessageHandler(WM_USER + 7, [&](TMessage&) { form->Free(); });
  PostMessageA(other->Handle(), WM_USER + 7, 0, 0);

  SendMessageA(frmMain->Handle(), UM_START_REMOVAL, 0, 0);
  EXPECT_FALSE(form);
  EXPECT_TRUE(app.Terminated()) << "the main window went";
  EXPECT_FALSE(RebootRequested);
  // Nothing after the window went: the registry is whole, no box came.
  EXPECT_TRUE(TRegistryFile::Load(box.Path("REGISTRY.REG"))
                  .KeyExists("HKEY_LOCAL_MACHINE\\ENUM\\PCI\\VEN_7E51&DEV_2C19"));
  for (const std::string& line : box.TraceLines())
    EXPECT_EQ(line.find("messagebox"), std::string::npos) << line;
  other->Free();
}

TEST(RemoveErrorTextTest, NamesEachCodeAndTheKey) {
  const struct {
    int Code;
    const char* Text;
  } cases[] = {
      {1, "Could not remove registry entry ENUM\\PCI\\X."},
      {2, "Could not remove all driver files. This is not critical because this files will be "
          "overwritten by new driver files."},
      {3, "Could not update \"system.ini\"."},
      {4, "Could not update \"control.ini\"."},
      {5, "Could not delete .inf file(s)."},
      {0, "Code: 0"},
      {-7, "Code: -7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RemoveErrorText(c.Code, "ENUM\\PCI\\X"), c.Text) << c.Code;
    ERemoveError e(c.Code, "ENUM\\PCI\\X");
    EXPECT_EQ(e.Code, c.Code);
    EXPECT_EQ(e.Message(),
              std::string("Error while removing Tarvo 4 Midi components.\r\n") + c.Text);
  }
}

} // namespace
