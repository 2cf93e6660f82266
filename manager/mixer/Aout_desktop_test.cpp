// The output mixer on a real X display while another program floods it:
// the manager runs on its own virtual X server (Xvfb) with the Qt desktop,
// worked with xdotool; the routing it shows is read from the window's
// pixels and compared with what the card does ("tarvoxsim dump").
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "manager/testing/desktop.h"
#include "platform/winmm/drvmsgs.h"
#include "sim/card/client.h"
#include "sim/card/protocol.h"
#include "sim/card/wavewire.h"

namespace {

using namespace std::chrono_literals;
using namespace CardProtocol;

// Sends the requests to the card daemon as fast as it takes them, without
// waiting for each reply before the next request, and reads the replies;
// false when they were not all answered within a minute.
bool SendPipelined(const std::vector<std::vector<uint8_t>>& requests) {
  std::vector<uint8_t> bytes;
  for (const std::vector<uint8_t>& request : requests)
    bytes.insert(bytes.end(), request.begin(), request.end());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, CardSocketPath().c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return false;
  }
  TFrameReader reader(false);
  size_t sent = 0, answered = 0;
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (answered < requests.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, short(POLLIN | (sent < bytes.size() ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 1000) <= 0)
      continue;
    if (p.revents & POLLOUT) {
      ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0)
        sent += size_t(n);
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      uint8_t chunk[65536];
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0)
        break;
      reader.Append({chunk, size_t(n)});
      TFrame reply;
      while (reader.Next(reply) == TFrameReader::Complete)
        ++answered;
    }
  }
  close(fd);
  return answered == requests.size();
}

// A rectangle of a window.
struct TArea {
  int X, Y, Width, Height;
};

// The routing panels of outputs 1-2 and 3-4 of the first card, in the
// window.
constexpr TArea Panel12{15, 29, 67, 53};
constexpr TArea Panel34{95, 29, 71, 53};

class OutputMixerOnXTest : public TDesktopTest {
protected:
  std::vector<uint32_t> Grab(const TArea& area) {
    return GrabWindow(X.Display(), Mixer, area.X, area.Y, area.Width, area.Height);
  }
  // The area's pixels once they have stayed the same for a quarter of a
  // second and differ from before (when given); empty when they do not
  // settle within 15 seconds.
  std::vector<uint32_t> Settled(const TArea& area, const std::vector<uint32_t>& before = {}) {
    auto deadline = std::chrono::steady_clock::now() + 15s;
    std::vector<uint32_t> last;
    int steady = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      std::vector<uint32_t> now = Grab(area);
      steady = !now.empty() && now == last && now != before ? steady + 1 : 0;
      if (steady == 5)
        return now;
      last = now;
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }
  // Waits until the area shows the pixels and stays so for a quarter of a
  // second; false after 20 seconds.
  bool SettlesAt(const TArea& area, const std::vector<uint32_t>& pixels) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline)
      if (Settled(area) == pixels)
        return true;
    return false;
  }
  // Pair 1 or 2 of card 1 as the dump shows it, up to its registrations.
  static std::string Pair(const std::string& dump, bool input, int pair) {
    std::string channels = pair == 1 ? "\"1-2\"" : "\"3-4\"";
    size_t at = dump.find("\"pair\": " + std::to_string(pair) + ", \"channels\": " + channels);
    if (!input && at != std::string::npos)
      at = dump.find("\"pair\": " + std::to_string(pair) + ", \"channels\": " + channels, at + 1);
    return at == std::string::npos ? "" : dump.substr(at, dump.find("\"notifications\"", at) - at);
  }

  std::string Mixer;
};

// With outputs 1-2 armed to play inputs 1-2 while they record, another
// program sends 50,000 record events as fast as the card takes them, far
// more than the window handles meanwhile, the last one stopping the
// recording, and then sets outputs 3-4 to play inputs 3-4 always. Once the
// window has handled what came, its meters read where the card plays and
// it shows exactly what it shows for that routing without a flood.
TEST_F(OutputMixerOnXTest, AFloodOfRecordEventsEndsWithTheWindowShowingTheCard) {
  TSandbox box;
  box.WriteMachine("cards = 1\n");
  ASSERT_EQ(box.Install().ExitCode, 0);
  ASSERT_EQ(box.Start().ExitCode, 0);
  auto manager = box.Spawn("tarvox95", {}, Desktop());
  std::string control = ShowControlWindow(box);
  ASSERT_FALSE(control.empty());
  Mixer = OpenOutputMixer(box, control);
  ASSERT_FALSE(Mixer.empty());
  std::vector<uint32_t> idle34 = Settled(Panel34);
  ASSERT_FALSE(idle34.empty());

  // How outputs 3-4 look while they play inputs 3-4 always, set by another
  // program, and again without.
  ASSERT_EQ(box.Run("tarvoxsim", {"monitor", "1", "2", "0x00010000"}).ExitCode, 0);
  std::vector<uint32_t> always34 = Settled(Panel34, idle34);
  ASSERT_FALSE(always34.empty());
  ASSERT_EQ(box.Run("tarvoxsim", {"monitor", "1", "2", "0xFFFF0000"}).ExitCode, 0);
  ASSERT_TRUE(SettlesAt(Panel34, idle34));

  // "IN 1-2" at the top of outputs 1-2's panel, "OnRec" 35 pixels below:
  // each click once the card has the word of the one before, and the panel
  // shows it.
  auto monitor12 = [&](const std::string& word) {
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline)
      if (Pair(box.Run("tarvoxsim", {"dump"}).Out, false, 1).find("\"monitor\": " + word + ",") !=
          std::string::npos)
        return true;
    return false;
  };
  std::vector<uint32_t> idle12 = Settled(Panel12);
  XDo("mousemove --window " + Mixer + " 41 37 click 1");
  ASSERT_TRUE(monitor12("0"));
  std::vector<uint32_t> always12 = Settled(Panel12, idle12);
  XDo("mousemove --window " + Mixer + " 41 72 click 1");
  ASSERT_TRUE(monitor12("1"));
  std::vector<uint32_t> armed12 = Settled(Panel12, always12);
  ASSERT_FALSE(armed12.empty());

  // Recording starts and stops, then goes on, then stops for good.
  std::vector<std::vector<uint8_t>> flood;
  for (int i = 0; i < 50000; ++i) {
    bool recording = i < 40000 ? i % 2 == 0 : i < 49999;
    flood.push_back(
        EncodeFrame(CmdRecordEvent, StatusOk,
                    TRecordEvent{0, 0, uint32_t(recording ? RECORD_RECORDING : 0)}.Encode()));
  }
  flood.push_back(EncodeFrame(CmdPairMessage, StatusOk,
                              TPairRequest{0, 1, false, CTL_OUT_SET_MONITOR, 0x00010000}.Encode()));
  ASSERT_TRUE(SendPipelined(flood));

  // Once the window has handled what came (its meters read where the card
  // plays), its panels show what they show for that routing.
  auto handled = [&](const std::string& dump) {
    std::string out12 = Pair(dump, false, 1), in12 = Pair(dump, true, 1);
    std::string out34 = Pair(dump, false, 2), in34 = Pair(dump, true, 2);
    return out12.find("\"routed\": false, \"metering\": true") != std::string::npos &&
           in12.find("\"recording\": false") != std::string::npos &&
           in12.find("\"metering\": false") != std::string::npos &&
           out34.find("\"routed\": true, \"metering\": false") != std::string::npos &&
           in34.find("\"metering\": true") != std::string::npos;
  };
  std::string dump;
  bool shown = false;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    dump = box.Run("tarvoxsim", {"dump"}).Out;
    shown = handled(dump) && Settled(Panel12) == armed12 && Settled(Panel34) == always34;
  }
  EXPECT_TRUE(handled(dump)) << dump;
  EXPECT_TRUE(Settled(Panel12) == armed12) << "outputs 1-2 armed, not live";
  EXPECT_TRUE(Settled(Panel34) == always34) << "outputs 3-4 playing inputs 3-4";
  EndSession(*manager);
}

} // namespace
