/*
 * Runs the log against real files, checking its pacing with hand-set times and its moving aside
 * with a tiny size bound. The fixture gives each test a fresh folder and puts stderr back
 * afterwards, since UseFile redirects it for the whole process.
 */
#include "sim/card/cardlog.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class CardLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cardlog-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    SavedStderr = dup(STDERR_FILENO);
  }
  void TearDown() override {
    dup2(SavedStderr, STDERR_FILENO);
    close(SavedStderr);
    fs::remove_all(Dir);
  }
  std::string Read(const std::string& name) {
    std::ifstream in(Dir + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::string Dir;
  int SavedStderr = -1;
};

TEST_F(CardLogTest, PacesMessagesAndSaysHowManyWereLeftOut) {
  TCardLog log({3, 1, 1 << 20});
  log.UseFile(Dir + "/card.log");
  auto t0 = TCardLog::TClock::now();
  for (int i = 0; i < 10; ++i)
    log.Write("refused " + std::to_string(i), t0);
  // The bucket is empty at t0, so this writes nothing. Two seconds later two tokens are back: one
  // pays for the note, the other for "later".
  log.Catch(t0);
  log.Write("later", t0 + std::chrono::seconds(2));
  EXPECT_EQ(Read("card.log"), "tarvoxsim: refused 0\ntarvoxsim: refused 1\ntarvoxsim: refused 2\n"
                              "tarvoxsim: 7 more messages were left out\ntarvoxsim: later\n");
}

TEST_F(CardLogTest, MovesAFullFileAside) {
  // A one-digit line takes 21 bytes, so four make 84 and the fifth, reaching 105, moves the file
  // aside first.
  TCardLog log({1000, 1000, 100});
  log.UseFile(Dir + "/card.log");
  for (int i = 0; i < 20; ++i)
    log.Write("message " + std::to_string(i));
  std::string last = Read("card.log");
  EXPECT_LE(last.size(), 100u);
  EXPECT_NE(last.find("message 19\n"), std::string::npos);
  EXPECT_LE(Read("card.log.1").size(), 100u);
  EXPECT_FALSE(fs::exists(Dir + "/card.log.1.1"));
}

} // namespace
