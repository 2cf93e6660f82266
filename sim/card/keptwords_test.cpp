#include "sim/card/keptwords.h"

#include "sim/card/protocol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using TClock = TKeptWords::TClock;

TAllWords SomeWords() {
  TAllWords words;
  for (size_t card = 0; card < words.size(); ++card) {
    uint32_t c = uint32_t(card);
    words[card].Inputs[0].Gain = 0x40003000u + c;
    words[card].Inputs[1].Mute = 0xFFFF0000u;
    words[card].Outputs[0].Volume = 0x08007F00u + c;
    words[card].Outputs[1].Mute = 0x0000FFFFu;
    words[card].Outputs[1].Monitor = 0x00010100u;
  }
  return words;
}

class KeptWordsTest : public ::testing::Test {
protected:
  void SetUp() override {
    char folder[] = "/tmp/tarvox-kept-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    Folder = folder;
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }

  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteRaw(const std::string& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string Folder;
};

// The kept words come back as they were, the rest of a card's state as it
// starts; each card has its own place.
TEST_F(KeptWordsTest, EncodedWordsDecodeAsTheyWere) {
  TAllWords words = SomeWords();
  words[2].Inputs[0].Metering = true;
  words[2].Inputs[0].Recording = true;
  std::string text = KeptWords::Encode(words);
  ASSERT_EQ(text.size(), KeptWords::FileSize);
  EXPECT_EQ(text.substr(0, 4), "TVXW");
  EXPECT_EQ(CardProtocol::GetUint32(reinterpret_cast<const uint8_t*>(text.data()) + 8 + 40 * 1),
            0x40003001u)
      << "card 2's first word";
  TAllWords read{};
  std::string why;
  ASSERT_TRUE(KeptWords::Decode(text, read, why)) << why;
  for (size_t card = 0; card < read.size(); ++card)
    EXPECT_TRUE(KeptWords::SameKept(read[card], words[card])) << card;
  EXPECT_FALSE(read[2].Inputs[0].Metering);
  EXPECT_FALSE(read[2].Inputs[0].Recording) << "the record state is live, not kept";
  EXPECT_FALSE(KeptWords::SameKept(read[0], read[1]));
}

// A file that is not one of kept words is refused whole, saying why.
TEST_F(KeptWordsTest, AFileThatDoesNotAddUpIsRefused) {
  std::string good = KeptWords::Encode(SomeWords());
  // A word the card would refuse, in a file that is whole otherwise.
  TAllWords refused = SomeWords();
  refused[3].Outputs[1].Monitor = 0x00050000u;
  struct TCase {
    std::string Text;
    std::string Why;
  };
  std::string flipped = good;
  flipped[20] ^= 0x01;
  std::string otherLayout = good;
  otherLayout[4] = 2;
  const TCase cases[] = {
      {"", "0 bytes, not 172"},
      {good.substr(0, 100), "100 bytes, not 172"},
      {good + "x", "more than 172 bytes, not 172"},
      {"XXXX" + good.substr(4), "not a file of kept words of this layout"},
      {otherLayout, "not a file of kept words of this layout"},
      {flipped, "its checksum does not match"},
      {KeptWords::Encode(refused), "card 4 monitors input pair 6, which no card has"},
  };
  for (const TCase& c : cases) {
    TAllWords words{};
    std::string why;
    EXPECT_FALSE(KeptWords::Decode(c.Text, words, why)) << c.Why;
    EXPECT_EQ(why, c.Why);
    EXPECT_TRUE(KeptWords::SameKept(words[3], TCardWords{})) << "nothing taken of it";
  }
}

// A new machine starts from the defaults without a word; a file that
// cannot be read is set aside, and the load says so, naming it.
TEST_F(KeptWordsTest, AFileThatCannotBeReadIsSetAside) {
  std::string path = Folder + "/card-words.bin";
  TKeptWords fresh(path);
  EXPECT_TRUE(KeptWords::SameKept(fresh.Load()[0], TCardWords{}));
  EXPECT_EQ(fresh.Notice(), "");

  std::string torn = KeptWords::Encode(SomeWords()).substr(0, 37);
  WriteRaw(path, torn);
  TKeptWords kept(path);
  TAllWords words = kept.Load();
  EXPECT_TRUE(KeptWords::SameKept(words[1], TCardWords{}));
  EXPECT_EQ(kept.Notice(), path + " cannot be read (37 bytes, not 172): set aside as " + path +
                               ".bad; the cards start from the default words");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Read(path + ".bad"), torn) << "kept as it was";

  WriteRaw(path, KeptWords::Encode(SomeWords()));
  EXPECT_TRUE(KeptWords::SameKept(kept.Load()[3], SomeWords()[3]));
  EXPECT_EQ(kept.Notice(), "");

  // Nothing that would keep the card waiting at its start is read.
  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_TRUE(KeptWords::SameKept(kept.Load()[0], TCardWords{}));
  EXPECT_EQ(kept.Notice(), path + " cannot be read (not a regular file): set aside as " + path +
                               ".bad; the cards start from the default words");
}

// A flood of changes becomes a write each delay, the last change is written
// within the delay, and a forced write takes what waits at once.
TEST_F(KeptWordsTest, ChangesAreWrittenTogetherWithinTheDelay) {
  std::string path = Folder + "/card-words.bin";
  TKeptWords kept(path);
  TAllWords words = kept.Load();
  TClock::time_point t0 = TClock::now();
  kept.Note(words, t0);
  EXPECT_FALSE(kept.Due()) << "no change";

  TClock::time_point now = t0;
  for (int ms = 0; ms < 1000; ++ms) {
    now = t0 + std::chrono::milliseconds(ms);
    words[0].Inputs[0].Gain = 0x1000u + uint32_t(ms);
    kept.Note(words, now);
    EXPECT_EQ(kept.Write(now), "");
  }
  EXPECT_GE(kept.Writes(), 4u);
  EXPECT_LE(kept.Writes(), 5u) << "one write per " << TKeptWords::Delay.count() << " ms";
  ASSERT_TRUE(kept.Due());
  EXPECT_LE(*kept.Due() - now, TKeptWords::Delay);
  // As the daemon goes on: each time something is due.
  for (int turn = 0; turn < 10 && kept.Due(); ++turn) {
    ASSERT_TRUE(kept.WaitWritten(5s));
    now = std::max(now, *kept.Due());
    EXPECT_EQ(kept.Write(now), "");
  }
  EXPECT_FALSE(kept.Due()) << "nothing waits";
  TAllWords read{};
  std::string why;
  ASSERT_TRUE(KeptWords::Decode(Read(path), read, why)) << why;
  EXPECT_EQ(read[0].Inputs[0].Gain, 0x1000u + 999) << "the last change";
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  words[1].Outputs[1].Monitor = 0x00000000u;
  kept.Note(words, now);
  EXPECT_EQ(kept.Write(now, true), "");
  ASSERT_TRUE(kept.WaitWritten(5s));
  ASSERT_TRUE(KeptWords::Decode(Read(path), read, why)) << why;
  EXPECT_EQ(read[1].Outputs[1].Monitor, 0u);
}

// A write that fails keeps the change and is tried again later.
TEST_F(KeptWordsTest, AFailedWriteIsTriedAgain) {
  std::string path = Folder + "/gone/card-words.bin";
  TKeptWords kept(path);
  TAllWords words = kept.Load();
  words[0].Outputs[0].Mute = 0xFFFFFFFFu;
  TClock::time_point now = TClock::now();
  kept.Note(words, now);
  EXPECT_EQ(kept.Write(now, true), "") << "handed over";
  ASSERT_TRUE(kept.Due()) << "to see how it went";
  ASSERT_TRUE(kept.WaitWritten(5s));
  std::string error = kept.Write(now);
  EXPECT_NE(error.find("cannot keep the mixer words: "), std::string::npos) << error;
  EXPECT_NE(error.find(path), std::string::npos) << error;
  ASSERT_TRUE(kept.Due());
  EXPECT_EQ(*kept.Due(), now + TKeptWords::RetryDelay);
  std::filesystem::create_directory(Folder + "/gone");
  EXPECT_EQ(kept.Write(now + TKeptWords::RetryDelay), "");
  ASSERT_TRUE(kept.WaitWritten(5s));
  EXPECT_EQ(kept.Writes(), 2u);
  TAllWords read{};
  std::string why;
  ASSERT_TRUE(KeptWords::Decode(Read(path), read, why)) << why;
  EXPECT_EQ(read[0].Outputs[0].Mute, 0xFFFFFFFFu);
}

} // namespace
