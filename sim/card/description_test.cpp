/*
 * Checks the machine description parser through its two entry points: text is handed straight to
 * ParseMachineDescription, and files on disk go through LoadMachineDescription. Accepted input is
 * judged by the fields of the returned description, refused input by the text of the
 * EDescriptionError it throws. The tables of refused input pin wording and line numbers, so
 * rewording a parser error means changing them too. Tests that need real files make a temporary
 * folder, pass it as the base for relative paths and remove it themselves.
 */
#include "sim/card/description.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Card and word count from 0, so "[card 2]" is card 1 here. Word 28 of that card is read at byte
// 216 + 4 * 28 = 328. The result is signed: a stored 0xFFFFFFFF comes back as -1.
int32_t Word(const TConfigBlock& block, int card, int word) {
  return CardProtocol::GetInt32(block.data() + card * CardProtocol::CardConfigSize + 4 * word);
}

TEST(MachineDescription, EmptyTextIsTheDefaultMachine) {
  TMachineDescription m = ParseMachineDescription("# nothing\n\n", "m.txt", ".");
  EXPECT_EQ(m.Cards, 2);
  EXPECT_EQ(m.States, (std::array<int32_t, 5>{1, 1, 1, 0, 0}));
  EXPECT_EQ(m.Reconfigurable, 1u);
  EXPECT_EQ(m.Engine, TCardEngine::Model);
  EXPECT_EQ(m.JackServer, "");
  // Comparing with DefaultConfigBlock() shows only that parsing left the block alone; the single
  // words below pin what the default itself holds.
  EXPECT_EQ(m.Config, TMachineDescription::DefaultConfigBlock());
  // Card 1 master, card 2 slave, card 3 autonomous.
  EXPECT_EQ(Word(m.Config, 0, 2), -1);
  EXPECT_EQ(Word(m.Config, 1, 2), 0);
  EXPECT_EQ(Word(m.Config, 1, 12), -1);
  EXPECT_EQ(Word(m.Config, 2, 12), 0);
}

// The parser fills in the states after the last line, from the final number of cards, so the order
// of "cards" and "states" does not matter. In the last case the given words stay as they are,
// although three cards would otherwise yield 1 1 1 1 0.
TEST(MachineDescription, StatesFollowTheCardsUnlessGiven) {
  const struct {
    const char* Text;
    std::array<int32_t, 5> States;
  } cases[] = {
      {"cards = 0\n", {1, 0, 0, 0, 0}},
      {"cards = 1\n", {1, 1, 0, 0, 0}},
      {"cards = 4\n", {1, 1, 1, 1, 1}},
      {"cards = 4\nstates = 1 1 0 0 0\n", {1, 1, 0, 0, 0}},
      {"states = 1 -25 0 0 0\ncards = 3\n", {1, -25, 0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseMachineDescription(c.Text, "m.txt", ".").States, c.States) << c.Text;
}

TEST(MachineDescription, TakesEveryKey) {
  // mkdtemp replaces the six X in place, so it needs the string's own writable buffer; afterwards
  // dir names the folder that was made.
  std::string dir = std::filesystem::temp_directory_path() / "desc-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  TConfigBlock block{};
  // The bytes wrap at 256, and 216 * 7 is no multiple of 256, so the four records start with
  // different bytes (0, 232, 208, 184). A record copied to the wrong place would show.
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = uint8_t(i * 7);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the parser reads it.
  std::ofstream(dir + "/cards.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(block.data()), block.size());

  // The numbers sit at the ends of their ranges, in decimal and in hexadecimal. "config" is a
  // machine key and so must come before any section; the "word.N" lines therefore land on top of
  // the loaded block.
  TMachineDescription m = ParseMachineDescription("cards = 4   # all of them\n"
                                                  "states = -27 -3  0x7fffffff -2147483648 0\n"
                                                  "reconfigurable = 0xFFFFFFFF\n"
                                                  "config = cards.bin\n"
                                                  "engine = jack\n"
                                                  "jack.server = studio_2\n"
                                                  "[card 2]\n"
                                                  "word.28 = -1\n"
                                                  "word.0 = 0x11223344\n",
                                                  "m.txt", dir);
  // The folder can go before the checks because the parser has copied the block into the result.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(m.Cards, 4);
  EXPECT_EQ(m.States, (std::array<int32_t, 5>{-27, -3, INT32_MAX, INT32_MIN, 0}));
  EXPECT_EQ(m.Reconfigurable, 0xFFFFFFFFu);
  EXPECT_EQ(m.Engine, TCardEngine::Jack);
  EXPECT_EQ(m.JackServer, "studio_2");
  EXPECT_EQ(Word(m.Config, 1, 28), -1);
  EXPECT_EQ(Word(m.Config, 1, 0), 0x11223344);
  // Everything else comes from the file.
  TConfigBlock expected = block;
  // Byte 216 is where card 2's record begins; only its words 28 and 0 may differ from the file.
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
      {"engine = Jack\n", "m.txt:1: engine is model or jack, not 'Jack'"},
      {"engine = jack\nengine = model\n", "m.txt:2: 'engine' is given twice"},
      {"jack.server = my server\n", "m.txt:1: a JACK server name has up to 63 printable"},
      {"jack.server = ../x\n", "m.txt:1: a JACK server name has up to 63 printable"},
      {"jack.server = x\xC3\xA9\n", "m.txt:1: a JACK server name has up to 63 printable"},
      {"jack.server = "
       "0123456789012345678901234567890123456789012345678901234567890123\n",
       "m.txt:1: a JACK server name has up to 63 printable"},
      {"[card 1]\nengine = jack\n", "m.txt:2: unknown key 'engine' in [card 1]"},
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
      {"config = missing.bin\n", "m.txt:1: ./missing.bin: cannot read: "},
      {"[card 5]\n", "m.txt:1: 5 is out of range (1 to 4)"},
      {"[card 1\n", "m.txt:1: a section line must end with ']'"},
      {"[wave]\n", "m.txt:1: unknown section [wave]"},
      {"[card 1]\nword.54 = 1\n", "m.txt:2: 54 is out of range (0 to 53)"},
      {"[card 1]\ncards = 1\n", "m.txt:2: unknown key 'cards' in [card 1]"},
      {"[card 1]\n[card 1]\n", "m.txt:2: section [card 1] is given twice"},
      {"[card 1]\nsignal.5 = 1\n", "m.txt:2: 5 is out of range (1 to 4)"},
      {"[card 1]\nplayback.1 = 32768\n", "m.txt:2: 32768 is out of range (0 to 32767)"},
      {"in.32 = card 1 pair 1\n", "m.txt:1: 32 is out of range (0 to 31)"},
      {"in.0 = card 1 pair\n", "m.txt:1: 'pair' wants a value"},
      {"in.0 = card 1 pair 1 pair 2\n", "m.txt:1: 'pair' is given twice"},
      {"out.0 = pair 1\n", "m.txt:1: a card's device needs both card and pair"},
      {"out.0 = card 1 pair 3\n", "m.txt:1: 3 is out of range (1 to 2)"},
      {"out.0 = mid 3 pid 4\n", "m.txt:1: a device that is not the card's needs a name"},
      {"out.0 = name Other\n", "m.txt:1: a name is written in double quotes"},
      {"out.0 = name \"Other\n", "m.txt:1: a name must end with '\"'"},
      {"out.0 = name \"12345678901234567890123456789012\"\n",
       "m.txt:1: the name \"12345678901234567890123456789012\" is longer than 31 characters"},
      {"out.0 = mid 70000 name \"x\"\n", "m.txt:1: 70000 is out of range (0 to 65535)"},
      {"out.0 = colour 3\n", "m.txt:1: unknown device field 'colour'"},
      {"in.0 = card 1 pair 1\nin.2 = card 1 pair 2\n",
       "m.txt:2: in.1 is missing: the devices are numbered from in.0 on without a gap"},
      {"in.0 = card 1 pair 1\nin.1 = card 1 pair 1 name \"again\"\n",
       "m.txt:2: card 1 pair 1 is listed twice"},
      {"out.0 = card 3 pair 1\ncards = 2\n",
       "m.txt:1: card 3 is not there: the machine has 2 cards"},
  };
  for (const TCase& c : cases) {
    try {
      ParseMachineDescription(c.Text, "m.txt", ".");
      // Records the failure and carries on, so one accepted text does not hide the cases after it.
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const EDescriptionError& e) {
      // rfind from position 0 can match only at the start, so a case may give just the beginning
      // of a message, as with "cannot read: ", where the reason that follows is left open.
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
    }
  }
}

TEST(MachineDescription, ListsEveryPairOfTheCardsUnlessTheDevicesAreGiven) {
  TMachineDescription m = ParseMachineDescription("cards = 2\n", "m.txt", ".");
  std::vector<TWaveDevice> outputs = m.Devices(false);
  ASSERT_EQ(outputs.size(), 4u);
  // Card and pair are stored from 0: the fourth output is card 2 pair 2, which is channels 7-8 of
  // the machine.
  EXPECT_EQ(outputs[3], (TWaveDevice{211, 32, "Tarvo4-M Playback 7-8", 1, 1}));
  EXPECT_EQ(m.Devices(true)[0], (TWaveDevice{211, 31, "Tarvo4-M Record 1-2", 0, 0}));
  EXPECT_EQ(m.CardSettings[1].DevNode, 0x1002);

  // Mixes foreign devices with cards' devices out of order and with overridden fields. in.4
  // carries a card's mid and pid but no card and pair, so it stays foreign with -1, -1; its empty
  // name is accepted because only a missing one is refused.
  m = ParseMachineDescription("cards = 3\n"
                              "in.0 = mid 2 pid 101 name \"Other Wave In\"   # foreign\n"
                              "in.1 = card 3 pair 2\n"
                              "in.2 = card 1 pair 1 pid 40\n"
                              "in.3 = card 1 pair 2 name \"Tarvo4-M Record\"\n"
                              "in.4 = mid 211 pid 31 name \"\"\n"
                              "[card 2]\n"
                              "devnode = 0x2C01\n"
                              "signal.4 = 32767\n"
                              "playback.1 = 0\n",
                              "m.txt", ".");
  const std::vector<TWaveDevice> expected = {
      {2, 101, "Other Wave In", -1, -1},
      {211, 31, "Tarvo4-M Record 11-12", 2, 1},
      {211, 40, "Tarvo4-M Record 1-2", 0, 0},
      {211, 31, "Tarvo4-M Record", 0, 1},
      {211, 31, "", -1, -1},
  };
  EXPECT_EQ(m.Devices(true), expected);
  // Three cards with two pairs each; listing inputs leaves the output side at its default.
  EXPECT_EQ(m.Devices(false).size(), 6u) << "the outputs stay the cards' own";
  EXPECT_EQ(m.CardSettings[1].DevNode, 0x2C01);
  EXPECT_EQ(m.CardSettings[1].Signal, (std::array<int32_t, 4>{16384, 16384, 16384, 32767}));
  EXPECT_EQ(m.CardSettings[1].Playback, (std::array<int32_t, 4>{0, 16384, 16384, 16384}));
  EXPECT_EQ(m.CardSettings[0].DevNode, 0x1001);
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

// Descriptions written to trip the parser: keys given twice in two
// spellings, numbers of megabytes, invisible bytes, files that are no files.
TEST(MachineDescription, HoldsAgainstHostileText) {
  std::string dir = std::filesystem::temp_directory_path() / "desc-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string fifo = dir + "/fifo";
  // Opening a FIFO to read normally waits for a writer, and none comes here, so a reader that did
  // not refuse it would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // 20971520 digits; with "# " and the newline, huge.txt below comes to 20971523 bytes.
  std::string huge(20 << 20, '9');
  struct TCase {
    std::string Text;
    std::string Message; // empty: taken
  };
  // from_chars runs over all the digits even when the value overflows, so digits alone are out of
  // range while a trailing "x" makes them no number. Only one byte-order mark is skipped; a second
  // becomes part of the key. The literals are split after \xBF and \x01 because the next letter,
  // "c" or "d", would be read as another hex digit.
  const TCase cases[] = {
      {"in.0 = card 1 pair 1\nin.00 = card 1 pair 2\n", "m.txt:2: 'in.00' is given twice"},
      {"out.1 = card 1 pair 1\nout.0x1 = card 1 pair 2\n", "m.txt:2: 'out.0x1' is given twice"},
      {"[card 1]\nsignal.1 = 5\nsignal.01 = 6\n", "m.txt:3: 'signal.01' is given twice"},
      {"[card 2]\nword.28 = 1\nword.028 = 2\n", "m.txt:3: 'word.028' is given twice"},
      {"cards = " + huge + "\n",
       "m.txt:1: 9999999999999999999999999999999999999999... is out of range (0 to 2147483647)"},
      {"cards = " + huge + "x\n",
       "m.txt:1: '9999999999999999999999999999999999999999...' is not a number"},
      {"volume" + huge + " = 1\n",
       "m.txt:1: unknown key 'volume9999999999999999999999999999999999...'"},
      {"\xEF\xBB\xBF"
       "cards = 3\n",
       ""},
      {"\xEF\xBB\xBF"
       "\xEF\xBB\xBF"
       "cards = 3\n",
       "m.txt:1: unknown key '\\xEF\\xBB\\xBFcards'"},
      {"car\x01"
       "ds = 3\n",
       "m.txt:1: unknown key 'car\\x01ds'"},
      {"config = /dev/zero\n", "m.txt:1: /dev/zero: not a regular file"},
      {"config = fifo\n", "m.txt:1: " + fifo + ": not a regular file"},
      {"config = .\n", "m.txt:1: " + dir + "/.: not a regular file"},
  };
  for (const TCase& c : cases) {
    try {
      TMachineDescription m = ParseMachineDescription(c.Text, "m.txt", dir);
      EXPECT_EQ(c.Message, "") << "accepted: " << c.Text.substr(0, 80);
      // Reached by the single case with an empty message, whose text sets three cards after the
      // byte-order mark.
      EXPECT_EQ(m.Cards, 3);
    } catch (const EDescriptionError& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }

  // The description itself: a FIFO, a device, a file far larger than a
  // description can be.
  std::ofstream(dir + "/huge.txt") << "# " << huge << "\n";
  // These are refused before any line is parsed, so the messages carry the path without a line
  // number.
  const std::pair<std::string, std::string> files[] = {
      {fifo, fifo + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {dir + "/huge.txt", dir + "/huge.txt: has 20971523 bytes, more than 1048576"},
  };
  for (const auto& [path, message] : files) {
    try {
      LoadMachineDescription(path);
      ADD_FAILURE() << "accepted " << path;
    } catch (const EDescriptionError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  std::filesystem::remove_all(dir);
}

} // namespace
