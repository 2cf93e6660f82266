/*
 * Checks the command text parser on two good texts, and on near misses that must each fail with
 * the reason for their first wrong part.
 */
#include "sim/drv/command_text.h"

#include <gtest/gtest.h>

namespace {

TEST(DriverCommandText, ReadsNameAndAddresses) {
  TDriverCommand command;
  std::string error;
  ASSERT_TRUE(ParseDriverCommand("setconfig_onthefly $1F270000 #00970000", command, error));
  EXPECT_EQ(command.Info->Command, CardProtocol::CmdSetConfigOnTheFly);
  EXPECT_EQ(command.Buffer, 0x1F270000u);
  EXPECT_EQ(command.Flag, 0x00970000u);
  // With no reply to fill in, all 144 bytes are the request.
  EXPECT_EQ(command.Size(), 144u);
  EXPECT_FALSE(command.FillsBuffer());

  // Lower-case digits are read as well, and the reused command must lose its earlier values.
  ASSERT_TRUE(ParseDriverCommand("getconfig $abcdef01 #0000ffff", command, error));
  EXPECT_EQ(command.Buffer, 0xABCDEF01u);
  EXPECT_EQ(command.Size(), 864u);
  EXPECT_TRUE(command.FillsBuffer());
}

TEST(DriverCommandText, RefusesAnythingElse) {
  struct TCase {
    const char* Text;
    const char* Error;
  };
  // Addresses of 7 and 9 digits surround the one length allowed. With the marks swapped, the
  // buffer is blamed because it is checked before the flag.
  const TCase cases[] = {
      {"", "expected '<command> $<buffer> #<flag>'"},
      {"getstates $00970000", "expected"},
      {"getstates $00970000 #009F0000 extra", "expected"},
      {"GETSTATES $00970000 #009F0000", "unknown command 'GETSTATES'"},
      {"format $00970000 #009F0000", "unknown command 'format'"},
      {"getstates 00970000 #009F0000", "bad buffer address '00970000'"},
      {"getstates $0097000 #009F0000", "bad buffer address"},
      {"getstates $009700000 #009F0000", "bad buffer address"},
      {"getstates $0097000G #009F0000", "bad buffer address"},
      {"getstates #00970000 $009F0000", "bad buffer address"},
      {"getstates $00970000 $009F0000", "bad flag address"},
  };
  for (const TCase& c : cases) {
    TDriverCommand command;
    std::string error;
    EXPECT_FALSE(ParseDriverCommand(c.Text, command, error)) << c.Text;
    // A match at 0 makes this a test of the error's beginning.
    EXPECT_EQ(error.rfind(c.Error, 0), 0u) << c.Text << " -> " << error;
  }
}

} // namespace
