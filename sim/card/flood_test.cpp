// The card daemon under clients that break the rules: slow ones that
// pipeline requests and never read, ones that flood it with frames it
// refuses, ones that register without end, and more connections than it
// serves. A well-behaved client is served throughout, and the daemon's
// memory and log stay bounded.
#include "sim/card/client.h"
#include "sim/card/protocol.h"
#include "sim/card/wavemsg.h"
#include "sim/card/wavewire.h"
#include "sim/testing/json_check.h"
#include "sim/testing/sandbox.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace CardProtocol;
using TClock = std::chrono::steady_clock;

// A connection that speaks the protocol frame by frame, as the test wants.
class TRawPeer {
public:
  TRawPeer() {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = CardSocketPath();
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(Fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      close(Fd);
      Fd = -1;
    }
  }
  ~TRawPeer() {
    if (Fd >= 0)
      close(Fd);
  }
  TRawPeer(const TRawPeer&) = delete;
  TRawPeer& operator=(const TRawPeer&) = delete;

  bool Connected() const { return Fd >= 0; }
  // Sends what the socket takes now; the number of bytes sent.
  size_t SendSome(const std::vector<uint8_t>& bytes) {
    ssize_t n = send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return n > 0 ? size_t(n) : 0;
  }
  // Sends a request whole and reads its reply, each within the deadline.
  bool Call(uint16_t command, const std::vector<uint8_t>& payload, TFrame& reply,
            std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    TClock::time_point deadline = TClock::now() + timeout;
    std::vector<uint8_t> bytes = EncodeFrame(command, StatusOk, payload);
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0)
        sent += size_t(n);
      else if (n < 0 && errno != EAGAIN)
        return false;
      else if (!Wait(POLLOUT, deadline))
        return false;
    }
    return Read(reply, deadline);
  }
  bool Read(TFrame& frame, TClock::time_point deadline) {
    while (true) {
      TFrameReader::TResult result = Reader.Next(frame);
      if (result != TFrameReader::NeedMore)
        return result == TFrameReader::Complete;
      uint8_t chunk[8192];
      ssize_t n = recv(Fd, chunk, sizeof chunk, 0);
      if (n > 0)
        Reader.Append({chunk, size_t(n)});
      else if (n == 0 || errno != EAGAIN)
        return false;
      else if (!Wait(POLLIN, deadline))
        return false;
    }
  }
  // Reads and drops what has arrived, without waiting.
  void Discard() {
    uint8_t chunk[65536];
    while (recv(Fd, chunk, sizeof chunk, 0) > 0) {
    }
  }

private:
  bool Wait(short events, TClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    pollfd fd{Fd, events, 0};
    return left.count() > 0 && poll(&fd, 1, int(left.count())) == 1;
  }

  int Fd = -1;
  TFrameReader Reader{false};
};

// An output handle on card 1's first pair, as the driver module opens it.
void OpenHandle(TRawPeer& peer, uint32_t handle) {
  TFrame reply;
  ASSERT_TRUE(peer.Call(CmdAttach, {}, reply));
  ASSERT_TRUE(peer.Call(CmdOpenHandle, TOpenRequest{handle, 0, false, 0x104}.Encode(), reply));
  ASSERT_EQ(reply.Status, StatusOk) << StatusText(reply.Status);
}

// Registers a notification record at address; the driver's result.
uint32_t Register(TRawPeer& peer, uint32_t handle, uint32_t address) {
  TWaveRequest request{handle, CTL_OUT_NOTIFY_ON, address, {}};
  NotifyRecord{NOTIFY_VOLUME, 0x104, 0x468, address}.Encode(request.Record.data());
  TFrame frame;
  TWaveReply reply;
  if (!peer.Call(CmdWaveMessage, request.Encode(), frame) || frame.Status != StatusOk ||
      !TWaveReply::Decode(frame.Payload, reply))
    return ~0u;
  return reply.Result;
}

// What "tarvoxsim dump" prints, checked as JSON; empty when it failed.
std::string Dump(const TSandbox& box) {
  TRunResult dump = box.Run("tarvoxsim", {"dump"});
  EXPECT_EQ(dump.ExitCode, 0) << dump.Err;
  std::string problem = JsonProblem(dump.Out);
  EXPECT_EQ(problem, "") << dump.Out.substr(0, 2000);
  return dump.ExitCode == 0 && problem.empty() ? dump.Out : "";
}

// The resident memory of a process in KiB.
long ResidentKiB(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  return -1;
}

std::string DaemonPid(const TSandbox& box) {
  std::string pid = box.ReadFile("run/card.pid");
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
    pid.pop_back();
  return pid;
}

// Sets an environment variable for the programs started meanwhile.
class TScopedVariable {
public:
  TScopedVariable(const char* name, const std::string& value) : Name(name) {
    if (const char* old = std::getenv(name))
      Old = old;
    setenv(name, value.c_str(), 1);
  }
  ~TScopedVariable() {
    if (Old)
      setenv(Name, Old->c_str(), 1);
    else
      unsetenv(Name);
  }

private:
  const char* Name;
  std::optional<std::string> Old;
};

TEST(DaemonUnderFlood, ServesAWellBehavedClientAndStaysBounded) {
  TSandbox box;
  {
    // Under AddressSanitizer, freed memory is held back for a while; the
    // daemon gets a small quarantine so that its memory shows its own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    TScopedVariable options("ASAN_OPTIONS", std::string(asan ? asan : "") +
                                                ":quarantine_size_mb=4:malloc_context_size=4");
    ASSERT_EQ(box.Start().ExitCode, 0);
  }
  std::string pid = DaemonPid(box);
  long before = ResidentKiB(pid);

  // A registering client: the driver gives each handle a bounded number of
  // registrations and answers the rest as it does when out of memory.
  TRawPeer registering;
  ASSERT_TRUE(registering.Connected());
  OpenHandle(registering, 7);
  int taken = 0;
  uint32_t last = 0;
  for (uint32_t i = 0; i < 1000; ++i) {
    last = Register(registering, 7, 0x00970000 + i * 16);
    if (last != MMSYSERR_NOERROR)
      break;
    ++taken;
  }
  EXPECT_EQ(last, MMSYSERR_NOMEM);
  EXPECT_GE(taken, 8);
  // Registering again at an address it has does not need room.
  EXPECT_EQ(Register(registering, 7, 0x00970000), MMSYSERR_NOERROR);

  // Slow clients pipeline dumps and never read their replies.
  std::vector<std::unique_ptr<TRawPeer>> slow;
  std::vector<uint8_t> dumps;
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> frame = EncodeFrame(CmdDump, StatusOk, {});
    dumps.insert(dumps.end(), frame.begin(), frame.end());
  }
  for (int i = 0; i < 30; ++i) {
    slow.push_back(std::make_unique<TRawPeer>());
    ASSERT_TRUE(slow.back()->Connected());
    slow.back()->SendSome(dumps);
  }

  // Flooding clients send frames the daemon refuses, as fast as it takes
  // them, and drop the replies.
  std::atomic<bool> flooding = true;
  std::thread flood([&] {
    std::vector<std::unique_ptr<TRawPeer>> peers;
    for (int i = 0; i < 20; ++i)
      peers.push_back(std::make_unique<TRawPeer>());
    std::vector<uint8_t> unknown;
    for (int i = 0; i < 512; ++i) {
      std::vector<uint8_t> frame = EncodeFrame(0x0300, StatusOk, {});
      unknown.insert(unknown.end(), frame.begin(), frame.end());
    }
    while (flooding) {
      for (auto& peer : peers) {
        peer->SendSome(unknown);
        peer->Discard();
      }
    }
  });

  // Meanwhile a well-behaved client is answered every time.
  TClock::time_point floodEnd = TClock::now() + std::chrono::seconds(2);
  int rounds = 0;
  while (TClock::now() < floodEnd || rounds < 3) {
    try {
      TCardClient client(5000);
      EXPECT_EQ(client.Call(CmdGetStates, {}).size(), StatesSize);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "round " << rounds << ": " << e.what();
    }
    EXPECT_NE(Dump(box), "") << "round " << rounds;
    ++rounds;
  }
  flooding = false;
  flood.join();

  long during = ResidentKiB(pid);
  slow.clear();
  // Once the flood is over, the next client is served at once.
  TClock::time_point start = TClock::now();
  std::string dump = Dump(box);
  EXPECT_LT(TClock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(dump.find("\"address\": 9895936"), std::string::npos);
  // The daemon's memory grew by little (a few hundred KiB per connection at
  // most), and its log is short.
  EXPECT_LT(during - before, 48 * 1024) << before << " KiB before, " << during << " during";
  EXPECT_LT(box.ReadFile("run/card.log").size(), 256u * 1024);
}

// A dump is whole whatever the size of the state: here many times what one
// frame holds.
TEST(DaemonUnderFlood, DumpsAStateOfAnySize) {
  TSandbox box;
  ASSERT_EQ(box.Start().ExitCode, 0);
  std::vector<std::unique_ptr<TRawPeer>> peers;
  uint32_t registered = 0;
  for (int p = 0; p < 3; ++p) {
    peers.push_back(std::make_unique<TRawPeer>());
    TRawPeer& peer = *peers.back();
    TFrame reply;
    ASSERT_TRUE(peer.Call(CmdAttach, {}, reply));
    for (uint32_t handle = 1; handle < 1000; ++handle) {
      ASSERT_TRUE(peer.Call(CmdOpenHandle, TOpenRequest{handle, 0, false, 0}.Encode(), reply));
      if (reply.Status == StatusNoRoom)
        break;
      ASSERT_EQ(reply.Status, StatusOk) << StatusText(reply.Status);
      for (uint32_t address = 0x00970000;
           address < 0x00971000 && Register(peer, handle, address) == MMSYSERR_NOERROR;
           address += 16)
        ++registered;
    }
  }
  std::string dump = Dump(box);
  EXPECT_GT(dump.size(), 4 * size_t(MaxPayload));
  size_t listed = 0;
  for (size_t at = 0; (at = dump.find("\"address\": ", at)) != std::string::npos; ++at)
    ++listed;
  EXPECT_EQ(listed, registered);
}

// While the daemon serves as many connections as it can, one more is told
// so, and is served once one of them has gone.
TEST(DaemonUnderFlood, AFullDaemonSaysItIsBusy) {
  TSandbox box;
  ASSERT_EQ(box.Start().ExitCode, 0);
  std::vector<std::unique_ptr<TRawPeer>> held;
  for (int i = 0; i < 256; ++i) {
    held.push_back(std::make_unique<TRawPeer>());
    ASSERT_TRUE(held.back()->Connected());
  }
  // Each held connection has been taken on once it is answered.
  for (auto& peer : held) {
    TFrame reply;
    ASSERT_TRUE(peer->Call(CmdGetStates, {}, reply));
  }
  TRunResult busy = box.Run("tarvoxsim", {"dump"});
  EXPECT_EQ(busy.ExitCode, 1);
  EXPECT_NE(busy.Err.find("the card daemon is busy"), std::string::npos) << busy.Err;
  held.pop_back();
  TClock::time_point deadline = TClock::now() + std::chrono::seconds(5);
  TRunResult served;
  do
    served = box.Run("tarvoxsim", {"dump"});
  while (served.ExitCode != 0 && TClock::now() < deadline);
  EXPECT_EQ(served.ExitCode, 0) << served.Err;
}

} // namespace
