// The removal inside the test's process, for what a program run cannot
// show: the run when its window goes away under it, the program when the
// kernel names no folder.
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/display/desktop.h"
#include "platform/registry/registry_file.h"
#include "remover/mainf.h"
#include "remover/program.h"
#include "sim/testing/sandbox.h"

namespace {

UINT NoFolder(LPSTR, UINT) {
  return 0;
}

UINT EmptyFolder(LPSTR buffer, UINT size) {
  if (size > 0)
    buffer[0] = '\0';
  return 0;
}

// Without a folder every file would be named at the root of the file
// system ("\\tarvox.DRV"): the program stops with the application's error
// box after the first question, before the driver's module or anything
// else is touched.
TEST(RemoverProgram, StopsBeforeTouchingAnythingWhenTheKernelNamesNoFolder) {
  const struct {
    TFolderFunction System;
    TFolderFunction Windows;
    const char* Text;
  } cases[] = {
      {NoFolder, GetWindowsDirectoryA, "Could not read the Windows system directory."},
      {GetSystemDirectoryA, EmptyFolder, "Could not read the Windows directory."},
  };
  // One machine for all: the trace is opened once per process.
  TSandbox box;
  ASSERT_EQ(box.Install().ExitCode, 0);
  std::string registry = box.ReadFile("REGISTRY.REG");
  for (const auto& c : cases) {
    size_t traced = box.TraceLines().size();
    setenv("TARVOX_ANSWERS", "yes,yes,yes", 1);
    SetDesktop(std::make_unique<TDesktop>());
    unsetenv("TARVOX_ANSWERS");
    {
      TApplication app(nullptr);
      app.Initialize();
      app.SetTitle("Tarvo 4 Midi Deinstallation");
      EXPECT_EQ(RunRemover(c.System, c.Windows), 0);
    }
    SetDesktop(nullptr);

    std::vector<std::string> lines = box.TraceLines();
    std::vector<std::string> boxes;
    for (size_t i = traced; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].find("form-shown"), std::string::npos) << lines[i];
      if (lines[i].find(" messagebox ") != std::string::npos)
        boxes.push_back(lines[i].substr(lines[i].find("caption=")));
    }
    ASSERT_EQ(boxes.size(), 2u) << c.Text;
    EXPECT_EQ(boxes[0].find("caption=\"Warning\""), 0u) << boxes[0];
    EXPECT_EQ(boxes[1], std::string("caption=\"Tarvo 4 Midi Deinstallation\" flags=16 text=\"") +
                            c.Text + "\" answer=1");
    EXPECT_TRUE(box.Exists("WINDOWS/SYSTEM/tarvox.DRV"));
    EXPECT_EQ(box.ReadFile("REGISTRY.REG"), registry);
  }
}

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
