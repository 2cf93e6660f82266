#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "platform/vcl/inifiles.h"
#include "platform/win/test_machine.h"

namespace {

class IniFileTest : public TFreshMachine {
protected:
  void SetUp() override {
    TFreshMachine::SetUp();
    std::filesystem::create_directories(Root + "/WINDOWS");
  }
};

TEST_F(IniFileTest, ValuesRoundTripThroughTheFile) {
  TIniFile ini("tarvoxmix.ini");
  ini.WriteBool("Tarvo 4-M Inputs", "pnChecks", true);
  ini.WriteInteger("Tarvo 4-M Inputs", "Top", -12);
  ini.WriteString("Tarvo 4-M Inputs", "Text", std::string(3000, 'x'));
  TIniFile again("TARVOXMIX.INI");
  EXPECT_TRUE(again.ReadBool("tarvo 4-m inputs", "PNCHECKS", false));
  EXPECT_EQ(again.ReadInteger("Tarvo 4-M Inputs", "Top", 0), -12);
  EXPECT_EQ(again.ReadString("Tarvo 4-M Inputs", "Text", "").size(), 3000u);
  EXPECT_EQ(again.ReadSection("Tarvo 4-M Inputs"),
            (std::vector<std::string>{"pnChecks", "Top", "Text"}));
  EXPECT_TRUE(again.ValueExists("Tarvo 4-M Inputs", "top"));
  again.DeleteKey("Tarvo 4-M Inputs", "Top");
  EXPECT_FALSE(again.ValueExists("Tarvo 4-M Inputs", "Top"));
  again.EraseSection("Tarvo 4-M Inputs");
  EXPECT_FALSE(again.SectionExists("Tarvo 4-M Inputs"));
}

TEST_F(IniFileTest, NumbersThatAreNoNumbersReadAsTheDefault) {
  TIniFile ini("tarvoxmix.ini");
  struct TCase {
    const char* Stored;
    int Read;
  } cases[] = {{"12", 12}, {"$1F", 31}, {"0x10", 16}, {"abc", 99}, {"", 99}, {"1.5", 99}};
  for (const TCase& c : cases) {
    ini.WriteString("S", "Top", c.Stored);
    EXPECT_EQ(ini.ReadInteger("S", "Top", 99), c.Read) << c.Stored;
  }
  ini.WriteString("S", "Hints", "2");
  EXPECT_TRUE(ini.ReadBool("S", "Hints", false));
  ini.WriteString("S", "Hints", "no");
  EXPECT_FALSE(ini.ReadBool("S", "Hints", false));
  EXPECT_TRUE(ini.ReadBool("S", "Missing", true));
}

TEST_F(IniFileTest, AFileThatCannotBeWrittenRaises) {
  std::filesystem::remove_all(Root + "/WINDOWS");
  TIniFile ini("tarvoxmix.ini");
  EXPECT_THROW(ini.WriteBool("S", "k", true), EIniFileException);
  EXPECT_EQ(ini.ReadString("S", "k", "none"), "none");
}

} // namespace
