#include "sim/card/description.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

int32_t Word(const TConfigBlock& block, int card, int word) {
  return CardProtocol::GetInt32(block.data() + card * CardProtocol::CardConfigSize + 4 * word);
}

TEST(MachineDescription, EmptyTextIsTheDefaultMachine) {
  TMachineDescription m = ParseMachineDescription("# nothing\n\n", "m.txt", ".");
  EXPECT_EQ(m.Cards, 2);
  EXPECT_EQ(m.States, (std::array<int32_t, 5>{1, 1, 1, 0, 0}));
  EXPECT_EQ(m.Reconfigurable, 1u);
  EXPECT_EQ(m.Config, TMachineDescription::DefaultConfigBlock());
  // Card 1 master, card 2 slave, card 3 autonomous.
  EXPECT_EQ(Word(m.Config, 0, 2), -1);
  EXPECT_EQ(Word(m.Config, 1, 2), 0);
  EXPECT_EQ(Word(m.Config, 1, 12), -1);
  EXPECT_EQ(Word(m.Config, 2, 12), 0);
}

TEST(MachineDescription, TakesEveryKey) {
  std::string dir = std::filesystem::temp_directory_path() / "desc-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  TConfigBlock block{};
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = uint8_t(i * 7);
  std::ofstream(dir + "/cards.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(block.data()), block.size());

  TMachineDescription m = ParseMachineDescription("cards = 4   # all of them\n"
                                                  "states = -27 -3  0x7fffffff -2147483648 0\n"
                                                  "reconfigurable = 0xFFFFFFFF\n"
                                                  "config = cards.bin\n"
                                                  "[card 2]\n"
                                                  "word.28 = -1\n"
                                                  "word.0 = 0x11223344\n",
                                                  "m.txt", dir);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(m.Cards, 4);
  EXPECT_EQ(m.States, (std::array<int32_t, 5>{-27, -3, INT32_MAX, INT32_MIN, 0}));
  EXPECT_EQ(m.Reconfigurable, 0xFFFFFFFFu);
  EXPECT_EQ(Word(m.Config, 1, 28), -1);
  EXPECT_EQ(Word(m.Config, 1, 0), 0x11223344);
  // Everything else comes from the file.
  TConfigBlock expected = block;
  CardProtocol::PutInt32(expected.data() + 216 + 4 * 28, -1);
  CardProtocol::PutInt32(expected.data() + 216, 0x11223344);
  EXPECT_EQ(m.Config, expected);
}

TEST(MachineDescription, RefusesWhatItCannotTakeNamingFileAndLine) {
  struct TCase {
    const char* Text;
    const char* Message;
  };
  const TCase cases[] = {
      {"cards = 2\nvolume = 3\n", "m.txt:2: unknown key 'volume'"},
      {"cards = two\n", "m.txt:1: 'two' is not a number"},
      {"\n\ncards = 5\n", "m.txt:3: at most 4 cards, not 5"},
      {"cards = -1\n", "m.txt:1: -1 is out of range (0 to 2147483647)"},
      {"states = 1 1 1 0\n", "m.txt:1: states takes five words, not 4"},
      {"states = 1 1 1 0 0 0\n", "m.txt:1: states takes five words, not more"},
      {"states = 1 1 2147483648 0 0\n", "m.txt:1: 2147483648 is out of range"},
      {"states = 1 1 1x 0 0\n", "m.txt:1: '1x' is not a number"},
      {"reconfigurable = 4294967296\n", "m.txt:1: 4294967296 is out of range"},
      {"reconfigurable = 99999999999999999999\n", "m.txt:1: 99999999999999999999 is out of range"},
      {"cards 2\n", "m.txt:1: expected 'key = value'"},
      {"cards =\n", "m.txt:1: expected 'key = value'"},
      {"cards = 1\ncards = 2\n", "m.txt:2: 'cards' is given twice"},
      {"config = missing.bin\n", "m.txt:1: cannot read ./missing.bin"},
      {"[card 5]\n", "m.txt:1: 5 is out of range (1 to 4)"},
      {"[card 1\n", "m.txt:1: a section line must end with ']'"},
      {"[wave]\n", "m.txt:1: unknown section [wave]"},
      {"[card 1]\nword.54 = 1\n", "m.txt:2: 54 is out of range (0 to 53)"},
      {"[card 1]\ncards = 1\n", "m.txt:2: unknown key 'cards' in [card 1]"},
      {"[card 1]\n[card 1]\n", "m.txt:2: section [card 1] is given twice"},
  };
  for (const TCase& c : cases) {
    try {
      ParseMachineDescription(c.Text, "m.txt", ".");
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const EDescriptionError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
    }
  }
}

TEST(MachineDescription, RefusesAConfigFileOfTheWrongSize) {
  std::string dir = std::filesystem::temp_directory_path() / "desc-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::ofstream(dir + "/short.bin") << "too short";
  EXPECT_THROW(
      {
        try {
          ParseMachineDescription("\nconfig = short.bin\n", "m.txt", dir);
        } catch (const EDescriptionError& e) {
          EXPECT_EQ(std::string(e.what()), "m.txt:2: " + dir + "/short.bin has 9 bytes, not 864");
          throw;
        }
      },
      EDescriptionError);
  std::filesystem::remove_all(dir);
}

} // namespace
