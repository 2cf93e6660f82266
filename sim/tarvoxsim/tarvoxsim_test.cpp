#include "sim/card/client.h"
#include "sim/card/protocol.h"
#include "sim/testing/sandbox.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace CardProtocol;

// Makes a new connection each time, so it tests accepting as well as answering. Any exception
// counts as no answer.
bool CardAnswers() {
  try {
    TCardClient client;
    client.Call(CmdGetStates, {});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Waits until nothing answers on the card's socket any more.
bool WaitUntilCardGone() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (CardAnswers()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// For a daemon run in the foreground, whose start gives no sign of being ready. Asks every 5 ms
// and gives up after 5 seconds.
bool WaitUntilCardAnswers() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!CardAnswers()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A raw connection to the card's socket, for peers that break the rules.
int ConnectRaw(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address was zeroed and one byte is held back, so the path always ends in a zero. A longer
  // path is cut.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(TarvoxSim, StartAndStopLeaveNothingBehind) {
  TSandbox box;
  TRunResult start = box.Start();
  ASSERT_EQ(start.ExitCode, 0) << start.Err;
  // Asked without waiting, so start may return only when the daemon already answers.
  EXPECT_TRUE(CardAnswers());
  EXPECT_TRUE(box.Exists("run/card.sock"));
  EXPECT_TRUE(box.Exists("run/card.pid"));

  TRunResult stop = box.Stop();
  EXPECT_EQ(stop.ExitCode, 0) << stop.Err;
  EXPECT_FALSE(box.Exists("run/card.sock"));
  EXPECT_FALSE(box.Exists("run/card.pid"));
  EXPECT_FALSE(CardAnswers());
  // Stopping what is not running is harmless.
  EXPECT_EQ(box.Stop().ExitCode, 0);
}

TEST(TarvoxSim, ASecondDaemonOnTheSameRootIsRefused) {
  TSandbox box;
  ASSERT_EQ(box.Start().ExitCode, 0);
  // Both ways of starting must meet the same lock, in the background and in the foreground.
  for (const char* command : {"start", "run"}) {
    TRunResult second = box.Run("tarvoxsim", {command});
    EXPECT_NE(second.ExitCode, 0) << command;
    EXPECT_NE(second.Err.find("a card daemon already runs on " + box.Root()), std::string::npos)
        << second.Err;
  }
  EXPECT_TRUE(CardAnswers());
}

TEST(TarvoxSim, StopSignalsEndTheDaemonCleanly) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // A new machine for each signal, so files left by one round cannot colour the next.
    TSandbox box;
    std::unique_ptr<TBackground> daemon = box.Spawn("tarvoxsim", {"run"});
    // Signalled only once it answers; an earlier signal could end the process before it is set up.
    ASSERT_TRUE(WaitUntilCardAnswers()) << strsignal(signal);
    ASSERT_TRUE(daemon->Signal(signal));
    TRunResult result = daemon->Wait();
    EXPECT_EQ(result.ExitCode, 0) << strsignal(signal) << ": " << result.Err;
    EXPECT_FALSE(box.Exists("run/card.sock")) << strsignal(signal);
    EXPECT_FALSE(box.Exists("run/card.pid")) << strsignal(signal);
  }
}

TEST(TarvoxSim, ABadDescriptionKeepsTheDaemonFromStarting) {
  TSandbox box;
  // The faulty word is on the second line, hence the ":2:" expected below.
  std::string path = box.WriteMachine("cards = 2\nstates = 1 1 x 0 0\n");
  for (const char* command : {"start", "run"}) {
    TRunResult result = box.Run("tarvoxsim", {command, path});
    EXPECT_NE(result.ExitCode, 0) << command;
    // Compared whole: the message begins with the file name, without "tarvoxsim:" before it, and
    // nothing follows it.
    EXPECT_EQ(result.Err, path + ":2: 'x' is not a number\n") << command;
  }
  EXPECT_FALSE(box.Exists("run/card.sock"));
  TRunResult missing = box.Run("tarvoxsim", {"start", box.Path("nowhere.txt")});
  EXPECT_NE(missing.ExitCode, 0);
  EXPECT_NE(missing.Err.find("nowhere.txt: cannot read"), std::string::npos) << missing.Err;
}

TEST(TarvoxSim, ABadCommandLineGetsTheUsage) {
  TSandbox box;
  // No command, an unknown one, one argument too many for stop and install, and two machines for
  // run.
  const std::vector<std::vector<std::string>> lines = {
      {}, {"bogus"}, {"stop", "now"}, {"install", "x"}, {"run", "a", "b"}};
  for (const auto& args : lines) {
    TRunResult result = box.Run("tarvoxsim", args);
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(result.Err.rfind("usage: tarvoxsim", 0), 0u) << result.Err;
  }
}

TEST(TarvoxSim, PeersThatBreakTheProtocolDoNotDisturbOthers) {
  TSandbox box;
  ASSERT_EQ(box.Start().ExitCode, 0);
  std::string path = CardSocketPath();

  // A header announcing more than a frame may hold: the daemon hangs up.
  int greedy = ConnectRaw(path);
  ASSERT_GE(greedy, 0);
  const uint8_t header[] = {0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x00};
  ASSERT_EQ(send(greedy, header, sizeof header, MSG_NOSIGNAL), ssize_t(sizeof header));
  char byte;
  // A result of 0 is the daemon closing the connection; an error would give -1 and a reply 1.
  EXPECT_EQ(recv(greedy, &byte, 1, 0), 0);
  close(greedy);

  // A half-sent request, left hanging, and an unknown command that gets a
  // refusal, while other clients are served.
  int idle = ConnectRaw(path);
  ASSERT_GE(idle, 0);
  // Three bytes are less than a header, so the daemon is left waiting for the rest of this one
  // while it serves the others.
  ASSERT_EQ(send(idle, header, 3, MSG_NOSIGNAL), 3);
  int curious = ConnectRaw(path);
  std::vector<uint8_t> unknown = EncodeFrame(0x7FFF, StatusOk, {});
  ASSERT_EQ(send(curious, unknown.data(), unknown.size(), MSG_NOSIGNAL), ssize_t(unknown.size()));
  uint8_t reply[HeaderSize];
  // MSG_WAITALL waits for the full header, so a reply that comes in pieces is not taken for a
  // short one.
  ASSERT_EQ(recv(curious, reply, sizeof reply, MSG_WAITALL), ssize_t(sizeof reply));
  EXPECT_EQ(reply[6], StatusUnknownCommand);
  close(curious);

  // Each round is a connection of its own, made while the half-sent request is still open.
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(CardAnswers()) << "connection " << i;
  close(idle);
}

TEST(TarvoxSim, RefusesAPeerOfAnotherUser) {
  // Only root can change to another user's id, so elsewhere the test is skipped rather than
  // failed.
  if (geteuid() != 0)
    GTEST_SKIP() << "connecting as another user needs root";
  TSandbox box;
  ASSERT_EQ(box.Start().ExitCode, 0);
  std::string path = CardSocketPath();
  std::vector<uint8_t> request = EncodeFrame(CmdGetStates, StatusOk, {});

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user to the daemon (SO_PEERCRED gives the effective uid),
    // while file access stays root's so that the socket can be reached.
    if (seteuid(65534) != 0)
      _exit(10);
    // seteuid moved the file-system uid along with the effective one, so it is put back
    // afterwards; in the other order it would be lost again.
    setfsuid(0);
    int fd = ConnectRaw(path);
    if (fd < 0)
      _exit(11);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    uint8_t answer[HeaderSize];
    // Leaves with _exit, so the child does not run the sandbox's destructor or the rest of the
    // tests. An answer of any length gives 1; a closed or failed connection gives 0.
    _exit(recv(fd, answer, sizeof answer, MSG_WAITALL) > 0 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 10/11: could not connect";
  // The log must name this very child, by the pid that fork returned and the uid it took on.
  EXPECT_NE(
      box.ReadFile("run/card.log").find("refused pid " + std::to_string(child) + " of uid 65534"),
      std::string::npos)
      << box.ReadFile("run/card.log");
  // Refusing one peer must not end the service for the daemon's own user.
  EXPECT_TRUE(CardAnswers());
}

// The mixer words come back after a stop, after a kill a second after the
// last change, and after the session restarts (which stops the card as
// "stop" does); the record state is live, not kept. A file that cannot be
// read is set aside, saying so once.
TEST(TarvoxSim, KeepsTheMixerWordsAcrossAStopAndAKill) {
  TSandbox box;
  ASSERT_EQ(box.Start().ExitCode, 0);
  auto sim = [&](const std::vector<std::string>& args) {
    TRunResult r = box.Run("tarvoxsim", args);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
  };
  auto dump = [&] { return box.Run("tarvoxsim", {"dump"}).Out; };
  auto holds = [&](const std::string& key, uint32_t value) {
    return dump().find("\"" + key + "\": " + std::to_string(value)) != std::string::npos;
  };
  sim({"gain", "1", "1", "0x40003000"});
  sim({"mute", "in", "2", "2", "0xFFFF0000"});
  sim({"volume", "2", "1", "0x08007F00"});
  sim({"mute", "out", "1", "2", "0x0000FFFF"});
  sim({"monitor", "2", "2", "0x00010001"});
  sim({"event", "1", "1", "0x04"});
  ASSERT_EQ(box.Stop().ExitCode, 0);
  ASSERT_EQ(box.Start().ExitCode, 0);
  for (auto [key, value] : std::vector<std::pair<std::string, uint32_t>>{{"gain", 0x40003000},
                                                                         {"mute", 0xFFFF0000},
                                                                         {"volume", 0x08007F00},
                                                                         {"mute", 0x0000FFFF},
                                                                         {"monitor", 0x00010001}})
    EXPECT_TRUE(holds(key, value)) << key << " " << value << "\n" << dump();
  EXPECT_EQ(dump().find("\"recording\": true"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(box.Path("card-words.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Killed a second after the last change, with nothing left to do.
  sim({"gain", "1", "2", "0x20001000"});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  pid_t daemon = pid_t(std::stol(box.ReadFile("run/card.pid")));
  ASSERT_EQ(kill(daemon, SIGKILL), 0);
  ASSERT_TRUE(WaitUntilCardGone());
  ASSERT_EQ(box.Start().ExitCode, 0);
  EXPECT_TRUE(holds("gain", 0x20001000)) << dump();
  EXPECT_TRUE(holds("gain", 0x40003000)) << dump();

  // Torn: the card starts from the defaults and says so once.
  ASSERT_EQ(box.Stop().ExitCode, 0);
  std::string words = box.ReadFile("card-words.bin");
  box.WriteFile("card-words.bin", words.substr(0, 37));
  ASSERT_EQ(box.Start().ExitCode, 0);
  EXPECT_FALSE(holds("gain", 0x40003000)) << dump();
  std::string path = box.Path("card-words.bin");
  std::string line = path + " cannot be read (37 bytes, not 172): set aside as " + path +
                     ".bad; the cards start from the default words";
  std::string log = box.ReadFile("run/card.log");
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << "once";
  EXPECT_EQ(box.ReadFile("card-words.bin.bad"), words.substr(0, 37));
  sim({"gain", "1", "1", "0x30003000"});
  ASSERT_EQ(box.Stop().ExitCode, 0);
  EXPECT_EQ(box.ReadFile("card-words.bin").size(), 172u);
}

// A daemon that does not end when asked (here: stopped by a signal) is
// killed after a few seconds, and the stop says so; it never reports
// success while the daemon runs.
TEST(TarvoxSim, AStopKillsADaemonThatDoesNotEnd) {
  TSandbox box;
  ASSERT_EQ(box.Start().ExitCode, 0);
  pid_t daemon = pid_t(std::stol(box.ReadFile("run/card.pid")));
  ASSERT_EQ(kill(daemon, SIGSTOP), 0);
  TRunResult stop = box.Stop();
  EXPECT_EQ(stop.ExitCode, 0) << stop.Err;
  EXPECT_NE(stop.Err.find("the card daemon (pid " + std::to_string(daemon) +
                          ") did not stop within 5 s; it is killed"),
            std::string::npos)
      << stop.Err;
  EXPECT_TRUE(ProcessEnded(daemon));
  EXPECT_FALSE(CardAnswers());
  ASSERT_EQ(box.Start().ExitCode, 0) << "the machine starts again";
}

} // namespace
