// A JACK server of its own for a test, and a JACK test client that plays
// known signals and MIDI into the card's ports and reads what comes out.
//
//   TJackServer server;                       // jackd, dummy backend, a unique name
//   box.WriteMachine("engine = jack\njack.server = " + server.Name() + "\n");
//   TJackTestClient client(server.Name());
//   client.Connect(client.AudioOut(0), "Tarvo4-M #1:in_1");
//   client.Connect("Tarvo4-M #1:rec_1", client.AudioIn(0));
//   client.PlayConstant(0, 0.5f);
//   EXPECT_TRUE(WaitUntil([&] { return client.LastSample(0) == 0.5f; }));
//
// The client is two JACK clients, one that plays and one that records, so
// that a signal that goes through the card reaches the recorder in the cycle
// it was played in, as it would from one program to another.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// Whether done holds within the time, asked every few milliseconds.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// jackd --no-realtime -n NAME -d dummy -r 48000 -p PERIOD, with a name no
// other test uses. The server dies with the test's process, and the object
// stops it (and removes what it leaves in /dev/shm) when it goes.
class TJackServer {
public:
  explicit TJackServer(int periodFrames = 256);
  ~TJackServer();
  TJackServer(const TJackServer&) = delete;
  TJackServer& operator=(const TJackServer&) = delete;

  const std::string& Name() const { return ServerName; }
  // Whether it came up and takes clients.
  bool Up() const { return IsUp; }
  // Kills it at once, as a server that crashes goes.
  void Kill();

private:
  void Stop(int signal);

  std::string ServerName;
  pid_t Pid = -1;
  bool IsUp = false;
};

struct TMidiMessage {
  int Port; // the recorder's MIDI input
  std::vector<uint8_t> Bytes;
};

class TJackTestClient {
public:
  static constexpr int AudioPorts = 4;
  static constexpr int MidiPorts = 2;

  // Joins the server; Ready() says whether it did.
  explicit TJackTestClient(const std::string& server);
  ~TJackTestClient();
  TJackTestClient(const TJackTestClient&) = delete;
  TJackTestClient& operator=(const TJackTestClient&) = delete;

  bool Ready() const;
  // The full names of the player's outputs and the recorder's inputs, 0 to
  // AudioPorts - 1 (audio) or MidiPorts - 1 (MIDI).
  std::string AudioOut(int port) const;
  std::string AudioIn(int port) const;
  std::string MidiOut(int port) const;
  std::string MidiIn(int port) const;
  bool Connect(const std::string& from, const std::string& to);
  bool Disconnect(const std::string& from, const std::string& to);
  void StartTransport();
  void StopTransport();

  // What an output plays from the next cycle on: a constant, or a sine.
  void PlayConstant(int port, float value);
  void PlaySine(int port, float amplitude, float hertz);
  // One sample of full scale at the start of the next cycle, then silence;
  // the frame time it was played at, once it was.
  void PlayImpulse(int port);
  int64_t ImpulsePlayedAt() const { return ImpulseAt.load(); }

  // The last sample an input received, and the highest magnitude of its last
  // cycle.
  float LastSample(int port) const;
  float Peak(int port) const;
  // The frame time an input first received a sample above half scale since
  // the last PlayImpulse, or -1.
  int64_t ImpulseSeenAt(int port) const;

  // Sends a MIDI message on an output in the next cycle.
  void SendMidi(int port, const std::vector<uint8_t>& bytes);
  // The MIDI messages received since the last call, in order.
  std::vector<TMidiMessage> TakeMidi();

private:
  struct TState;
  std::unique_ptr<TState> State;
  std::atomic<int64_t> ImpulseAt{-1};
};
