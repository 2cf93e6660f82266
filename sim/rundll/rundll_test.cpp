/*
 * Checks the splitting of the argument on its own, then runs the rundll program in a sandbox where
 * the driver is installed and the card daemon started. The command text names two blocks of the
 * test's own memory, and the runs are judged by exit code, stderr and what those blocks hold
 * afterwards.
 */
#include "sim/rundll/rundll_text.h"
#include "sim/testing/block16.h"
#include "sim/testing/sandbox.h"

#include <gtest/gtest.h>

namespace {

TEST(RundllText, SplitsModuleEntryAndText) {
  struct TCase {
    const char* Argument;
    const char* Module;
    const char* Entry;
    const char* Text;
  };
  // The third case shows which blanks go: the three after the entry are dropped, the double and
  // trailing ones inside the text stay.
  const TCase cases[] = {
      {"tarvox.DRV,DriverConfig getstates $00970000 #009F0000", "tarvox.DRV", "DriverConfig",
       "getstates $00970000 #009F0000"},
      {"tarvox.DRV,DriverConfig", "tarvox.DRV", "DriverConfig", ""},
      {"/abs/path.DRV,_Entry@16   text  with  blanks ", "/abs/path.DRV", "_Entry@16",
       "text  with  blanks "},
  };
  for (const TCase& c : cases) {
    TRundllCall call;
    std::string error;
    ASSERT_TRUE(ParseRundllCall(c.Argument, call, error)) << c.Argument << ": " << error;
    EXPECT_EQ(call.Module, c.Module);
    EXPECT_EQ(call.Entry, c.Entry);
    EXPECT_EQ(call.Text, c.Text);
  }
  // In turn: no comma (twice), an empty module, a blank right after the comma, which makes the
  // entry empty, nothing after the comma, a leading digit, and a character outside the allowed
  // set.
  for (const char* bad :
       {"", "tarvox.DRV DriverConfig getstates", ",DriverConfig x", "tarvox.DRV, DriverConfig",
        "tarvox.DRV,", "tarvox.DRV,9Entry", "tarvox.DRV,Driver-Config x"}) {
    TRundllCall call;
    std::string error;
    EXPECT_FALSE(ParseRundllCall(bad, call, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

class RundllTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(Box.Install().ExitCode, 0);
    ASSERT_EQ(Box.Start().ExitCode, 0);
    for (DWORD i = 0; i < Buffer.Size(); ++i)
      Buffer.Data()[i] = uint8_t(i + 1);
  }
  std::string Tail() const { return "getstates " + Buffer.Token('$') + " " + Flag.Token('#'); }
  std::vector<uint8_t> BufferBytes() const {
    return {Buffer.Data(), Buffer.Data() + Buffer.Size()};
  }

  TSandbox Box;
  TBlock16 Buffer{20};
  TBlock16 Flag{4};
};

TEST_F(RundllTest, FailsWithoutTouchingMemory) {
  std::vector<uint8_t> before = BufferBytes();
  struct TCase {
    std::vector<std::string> Args;
    const char* Error;
  };
  const TCase cases[] = {
      {{"tarvox.DRV DriverConfig " + Tail()}, "rundll: expected '<module>,<entry> <text>'"},
      {{"missing.DRV,DriverConfig " + Tail()}, "rundll: cannot load missing.DRV"},
      {{"tarvox.DRV,NoSuchEntry " + Tail()}, "rundll: tarvox.DRV has no entry NoSuchEntry"},
      {{}, "rundll: usage"},
      {{"tarvox.DRV,DriverConfig", "getstates"}, "rundll: usage"},
  };
  for (const TCase& c : cases) {
    TRunResult run = Box.Run("rundll", c.Args);
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    // A prefix test, since the loader's own words follow "cannot load missing.DRV".
    EXPECT_EQ(run.Err.rfind(c.Error, 0), 0u) << run.Err;
    EXPECT_EQ(Flag.Word(0), 0);
    EXPECT_EQ(BufferBytes(), before);
  }
}

TEST_F(RundllTest, FindsTheModuleWithoutRegardToCaseOrByItsPath) {
  for (const std::string& module :
       {std::string("TARVOX.drv"), Box.Path("WINDOWS/SYSTEM/tarvox.DRV")}) {
    // Cleared for each module, or the second round would pass on the 1 left by the first.
    Flag.SetWord(0, 0);
    TRunResult run = Box.Run("rundll", {module + ",DriverConfig " + Tail()});
    EXPECT_EQ(run.ExitCode, 0) << module << ": " << run.Err;
    EXPECT_EQ(Flag.Word(0), 1) << module;
    EXPECT_EQ(Buffer.Word(0), 1) << module;
  }
}

} // namespace
