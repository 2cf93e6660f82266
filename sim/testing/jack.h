// A JACK server of its own for a test, and a JACK test client that plays
// known signals and MIDI into the card's ports and reads what comes out.
//
//   TJackServer server;                       // jackd, dummy backend, a name of its own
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

// jackd --no-realtime -n NAME -d dummy -r 48000 -p PERIOD, each cycle
// taking 20 ms of the clock at the least (longer periods their own time),
// with a name no running test uses (waiting for one to come free while
// other tests hold them all). The server ends with the test's process, and
// the object stops it (and removes what it leaves in /dev/shm) when it goes.
class TJackServer {
public:
  explicit TJackServer(int periodFrames = 256);
  ~TJackServer();
  TJackServer(const TJackServer&) = delete;
  TJackServer& operator=(const TJackServer&) = delete;

  const std::string& Name() const { return ServerName; }
  pid_t Pid() const { return ProcessId; }
  // Whether it came up and takes clients.
  bool Up() const { return IsUp; }
  // Kills it at once, as a server that crashes goes.
  void Kill();
  // Kills it and starts it again under the same name, with another period
  // perhaps, as a musician restarts the server; whether it came up.
  bool Restart(int periodFrames);

private:
  // Whether a server of that name came up.
  bool Start(const std::string& name, int periodFrames);
  void Stop(int signal);
  // Stop, with the start lock held.
  void StopHeld(int signal);

  std::string ServerName;
  // Locked while the name is this object's.
  int NameFd = -1;
  pid_t ProcessId = -1;
  bool IsUp = false;
};

struct TMidiMessage {
  int Port; // the recorder's MIDI input
  std::vector<uint8_t> Bytes;
  int64_t Frame = 0; // the frame time it arrived at
};

// An event to send at a frame of the cycle.
struct TTimedMidi {
  uint32_t Time;
  std::vector<uint8_t> Bytes;
};

class TJackTestClient {
public:
  static constexpr int AudioPorts = 4;
  static constexpr int MidiPorts = 2;

  // Joins the server (waiting for a server on a loaded machine to take it);
  // Ready() says whether it did.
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
  // Whether a port of that full name is on the server.
  bool HasPort(const std::string& name) const;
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
  // Since the last ResetSteps (which returns once the recorder took it): the
  // largest difference between neighbouring samples of an input, and how
  // many samples differed from the one before.
  void ResetSteps();
  float LargestStep(int port) const;
  int64_t Moves(int port) const;
  // The xruns the server has reported so far: cycles in which some client
  // did not finish in time, whose samples are not to be trusted.
  int64_t Xruns() const;
  // The frame time an input first received a sample above half scale since
  // the last PlayImpulse, or -1.
  int64_t ImpulseSeenAt(int port) const;

  // Sends a MIDI message on an output in the next cycle.
  void SendMidi(int port, const std::vector<uint8_t>& bytes);
  // Sends events in one cycle, then overwrites the 32-bit word at byte
  // offset patchAt of the output's buffer with patchValue, as a client may
  // that does not keep to the rules (no patch with patchAt < 0); returns
  // once they were sent. The port buffer's layout is that of JACK 2's
  // library: event count at 16, the event records from 24 on, 12 bytes each
  // (time, size, data offset from the buffer's start).
  bool SendMidiPatched(int port, const std::vector<TTimedMidi>& events, int patchAt = -1,
                       uint32_t patchValue = 0);
  // The MIDI messages received since the last call, in order.
  std::vector<TMidiMessage> TakeMidi();

private:
  struct TState;
  std::unique_ptr<TState> State;
  std::atomic<int64_t> ImpulseAt{-1};
};
