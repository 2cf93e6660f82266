/*
 * Gives tests a JACK server of their own and two clients on it, one that plays and one that
 * records. TJackServer forks jackd with its dummy driver and probes until a client can join;
 * TJackTestClient then registers its ports and activates both clients. From there the test's calls
 * and the process callbacks Play and Record meet in TState: atomics carry levels and impulse
 * positions, and two ring buffers carry MIDI, one each way. A Play... or SendMidi call thus takes
 * effect when a later period is processed, so tests wait for results, for which WaitUntil serves.
 */
#include "sim/testing/jack.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
constexpr auto Relaxed = std::memory_order_relaxed;
// Must match the rate given to jackd in TJackServer, since Play derives the pitch of a sine from
// it.
constexpr float SampleRate = 48000;

void Silent(const char*) {}

jack_client_t* Join(const std::string& name, const std::string& server) {
  jack_set_error_function(Silent);
  jack_set_info_function(Silent);
  jack_status_t status{};
  // Without a server the call fails instead of starting one, and a name already taken fails
  // instead of being altered, since AudioOut and its siblings build port names from the fixed
  // client names.
  return jack_client_open(name.c_str(),
                          jack_options_t(JackNoStartServer | JackUseExactName | JackServerName),
                          &status, server.c_str());
}

// Whether the process has ended; reaps it.
bool Ended(pid_t pid) {
  int status;
  // The pid is returned once, when the process is reaped, and later calls give an error. After a
  // true result the caller must drop the pid.
  return waitpid(pid, &status, WNOHANG) == pid;
}

} // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  TClock::time_point deadline = TClock::now() + timeout;
  // The condition is tested before the clock, so it is tried at least once even with a timeout of
  // 0, and one that comes true during the last sleep still counts.
  while (!done()) {
    if (TClock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TJackServer::TJackServer(int periodFrames) {
  static int count = 0;
  // The process id keeps test programs running side by side apart, and the counter does so for
  // servers within one program, as in tarvox1234_2_jack.
  ServerName = "tarvox" + std::to_string(getpid()) + "_" + std::to_string(++count) + "_jack";
  std::string period = std::to_string(periodFrames);
  Pid = fork();
  if (Pid == 0) {
    // A test that dies takes its server along.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execlp("jackd", "jackd", "--no-realtime", "-n", ServerName.c_str(), "-d", "dummy", "-r",
           "48000", "-p", period.c_str(), nullptr);
    // Reached only when jackd could not be executed. Leaving by _exit keeps the child from running
    // the exit handlers and flushing the streams it copied from the test.
    _exit(127);
  }
  if (Pid < 0)
    return;
  IsUp = WaitUntil(
             [&] {
               // A server that has ended will not come up, so true stops the wait early; Pid, now
               // -1, then makes IsUp false through the last condition.
               if (Ended(Pid)) {
                 Pid = -1;
                 return true;
               }
               jack_client_t* probe = Join("tarvox-probe", ServerName);
               if (probe != nullptr)
                 jack_client_close(probe);
               return probe != nullptr;
             },
             10s) &&
         Pid > 0;
}

TJackServer::~TJackServer() {
  Stop(SIGTERM);
}

void TJackServer::Kill() {
  Stop(SIGKILL);
}

void TJackServer::Stop(int signal) {
  // Pid is no longer positive once the server has ended or been stopped, so the destructor after
  // Kill signals nobody. The sweep of shared memory below runs in either case.
  if (Pid > 0) {
    kill(Pid, signal);
    if (!WaitUntil([&] { return Ended(Pid); }, 5s)) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    Pid = -1;
  }
  // What the server and its clients keep in shared memory is named after
  // the server; a server that was killed leaves it there.
  if (DIR* shm = opendir("/dev/shm")) {
    std::string tag = "_" + ServerName + "_";
    while (dirent* entry = readdir(shm))
      if (std::strstr(entry->d_name, tag.c_str()) != nullptr)
        unlink(("/dev/shm/" + std::string(entry->d_name)).c_str());
    closedir(shm);
  }
}

struct TJackTestClient::TState {
  // The player's outputs.
  struct TOutput {
    jack_port_t* Port = nullptr;
    std::atomic<bool> Sine{false};
    // The constant sample value, or the amplitude while Sine is set.
    std::atomic<float> Value{0};
    std::atomic<float> Hertz{0};
    std::atomic<bool> Impulse{false};
    double Phase = 0; // the process callback's own
  };
  struct TInput {
    jack_port_t* Port = nullptr;
    std::atomic<float> Last{0};
    std::atomic<float> Peak{0};
    // The frame of the first loud sample since the last PlayImpulse, or -1 while none has been
    // seen.
    std::atomic<int64_t> ImpulseAt{-1};
  };

  jack_client_t* Player = nullptr;
  jack_client_t* Recorder = nullptr;
  std::array<TOutput, AudioPorts> Outputs;
  std::array<TInput, AudioPorts> Inputs;
  std::array<jack_port_t*, MidiPorts> MidiOuts{}, MidiIns{};
  // Entries of a port byte, a size byte and the message.
  jack_ringbuffer_t* ToSend = jack_ringbuffer_create(1 << 14);
  jack_ringbuffer_t* Received = jack_ringbuffer_create(1 << 14);
  std::atomic<int64_t>* ImpulseAt = nullptr;

  // The clients are closed before the buffers are freed, because their callbacks use the buffers
  // until then.
  ~TState() {
    if (Player != nullptr)
      jack_client_close(Player);
    if (Recorder != nullptr)
      jack_client_close(Recorder);
    jack_ringbuffer_free(ToSend);
    jack_ringbuffer_free(Received);
  }

  static int Play(jack_nframes_t frames, void* arg) {
    auto* s = static_cast<TState*>(arg);
    jack_nframes_t now = jack_last_frame_time(s->Player);
    for (TOutput& out : s->Outputs) {
      auto* buffer = static_cast<float*>(jack_port_get_buffer(out.Port, frames));
      float value = out.Value.load(Relaxed);
      // The exchange takes the request back as it reads it, so one PlayImpulse gives one sample of
      // 1.0. The frame stored is that of this sample; if it is 1000 and the recorder sees the
      // impulse at 1256, the path took 256 frames.
      if (out.Impulse.exchange(false)) {
        std::fill(buffer, buffer + frames, 0.0f);
        buffer[0] = 1.0f;
        s->ImpulseAt->store(now);
      } else if (out.Sine.load(Relaxed)) {
        // The phase advance for one sample: 1000 Hz at 48000 gives 2π/48, a full wave every 48
        // samples.
        double step = 2 * M_PI * out.Hertz.load(Relaxed) / SampleRate;
        for (jack_nframes_t i = 0; i < frames; ++i, out.Phase += step)
          buffer[i] = value * float(std::sin(out.Phase));
        // Phase carries over to the next period, so the wave has no jump at the boundary; taking
        // off whole turns keeps it small and precise.
        out.Phase = std::fmod(out.Phase, 2 * M_PI);
      } else {
        std::fill(buffer, buffer + frames, value);
      }
    }
    std::array<void*, MidiPorts> midi{};
    for (size_t port = 0; port < MidiPorts; ++port) {
      midi[port] = jack_port_get_buffer(s->MidiOuts[port], frames);
      // An output's MIDI buffer has to be cleared in every period, even one with nothing to send,
      // before events are written to it.
      jack_midi_clear_buffer(midi[port]);
    }
    uint8_t entry[258];
    while (jack_ringbuffer_read_space(s->ToSend) >= 2) {
      // The header is only peeked at, so an entry whose message is not complete yet stays in the
      // buffer for a later period. A three-byte message has a size of 5 here.
      jack_ringbuffer_peek(s->ToSend, reinterpret_cast<char*>(entry), 2);
      size_t size = 2 + entry[1];
      if (jack_ringbuffer_read_space(s->ToSend) < size)
        break;
      jack_ringbuffer_read(s->ToSend, reinterpret_cast<char*>(entry), size);
      jack_midi_event_write(midi[entry[0]], 0, entry + 2, entry[1]);
    }
    return 0;
  }

  static int Record(jack_nframes_t frames, void* arg) {
    auto* s = static_cast<TState*>(arg);
    jack_nframes_t now = jack_last_frame_time(s->Recorder);
    for (TInput& in : s->Inputs) {
      auto* buffer = static_cast<const float*>(jack_port_get_buffer(in.Port, frames));
      float peak = 0;
      for (jack_nframes_t i = 0; i < frames; ++i) {
        peak = std::max(peak, std::fabs(buffer[i]));
        // Only the first sample above 0.5 is kept, until PlayImpulse sets the position back to -1.
        // A steady level above 0.5 would count as an impulse too.
        if (buffer[i] > 0.5f && in.ImpulseAt.load(Relaxed) < 0)
          in.ImpulseAt.store(int64_t(now) + i);
      }
      // The peak covers this period alone and is not held, so it falls again as soon as the signal
      // does.
      in.Peak.store(peak, Relaxed);
      in.Last.store(buffer[frames - 1], Relaxed);
    }
    for (size_t port = 0; port < MidiPorts; ++port) {
      void* buffer = jack_port_get_buffer(s->MidiIns[port], frames);
      uint32_t count = jack_midi_get_event_count(buffer);
      for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        // An event too long for the one-byte size, or for the room left in the buffer, is dropped
        // whole; waiting for room would hold up the audio callback.
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size > 255 ||
            jack_ringbuffer_write_space(s->Received) < 2 + event.size)
          continue;
        // One write, so that the reader never sees half an entry.
        uint8_t entry[258] = {uint8_t(port), uint8_t(event.size)};
        std::memcpy(entry + 2, event.buffer, event.size);
        jack_ringbuffer_write(s->Received, reinterpret_cast<const char*>(entry), 2 + event.size);
      }
    }
    return 0;
  }
};

TJackTestClient::TJackTestClient(const std::string& server) : State(std::make_unique<TState>()) {
  State->ImpulseAt = &ImpulseAt;
  State->Player = Join("tarvox-test-play", server);
  State->Recorder = Join("tarvox-test-rec", server);
  // If just one client joined, it stays in State, whose destructor closes it, and Ready reports
  // false.
  if (!Ready())
    return;
  for (int i = 0; i < AudioPorts; ++i) {
    std::string n = std::to_string(i + 1);
    State->Outputs[size_t(i)].Port = jack_port_register(
        State->Player, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    State->Inputs[size_t(i)].Port = jack_port_register(State->Recorder, ("in_" + n).c_str(),
                                                       JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  }
  for (int i = 0; i < MidiPorts; ++i) {
    std::string n = std::to_string(i + 1);
    State->MidiOuts[size_t(i)] = jack_port_register(State->Player, ("midi_out_" + n).c_str(),
                                                    JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    State->MidiIns[size_t(i)] = jack_port_register(State->Recorder, ("midi_in_" + n).c_str(),
                                                   JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  }
  // Activation comes last because the callbacks may run from then on, and they use every port
  // without checking it.
  jack_set_process_callback(State->Player, TState::Play, State.get());
  jack_set_process_callback(State->Recorder, TState::Record, State.get());
  if (jack_activate(State->Player) != 0 || jack_activate(State->Recorder) != 0) {
    // Both pointers are cleared after closing, which makes Ready false and keeps the destructor of
    // TState from closing the clients again.
    jack_client_close(State->Player);
    jack_client_close(State->Recorder);
    State->Player = State->Recorder = nullptr;
  }
}

TJackTestClient::~TJackTestClient() = default;

bool TJackTestClient::Ready() const {
  return State->Player != nullptr && State->Recorder != nullptr;
}

std::string TJackTestClient::AudioOut(int port) const {
  return "tarvox-test-play:out_" + std::to_string(port + 1);
}
std::string TJackTestClient::AudioIn(int port) const {
  return "tarvox-test-rec:in_" + std::to_string(port + 1);
}
std::string TJackTestClient::MidiOut(int port) const {
  return "tarvox-test-play:midi_out_" + std::to_string(port + 1);
}
std::string TJackTestClient::MidiIn(int port) const {
  return "tarvox-test-rec:midi_in_" + std::to_string(port + 1);
}

bool TJackTestClient::Connect(const std::string& from, const std::string& to) {
  int rc = jack_connect(State->Player, from.c_str(), to.c_str());
  // A connection that already exists counts as made, so connecting twice is no error.
  return rc == 0 || rc == EEXIST;
}

bool TJackTestClient::Disconnect(const std::string& from, const std::string& to) {
  return jack_disconnect(State->Player, from.c_str(), to.c_str()) == 0;
}

void TJackTestClient::StartTransport() {
  jack_transport_start(State->Player);
}

void TJackTestClient::StopTransport() {
  jack_transport_stop(State->Player);
}

void TJackTestClient::PlayConstant(int port, float value) {
  TState::TOutput& out = State->Outputs[size_t(port)];
  out.Value.store(value);
  out.Sine.store(false);
}

void TJackTestClient::PlaySine(int port, float amplitude, float hertz) {
  TState::TOutput& out = State->Outputs[size_t(port)];
  out.Hertz.store(hertz);
  out.Value.store(amplitude);
  out.Sine.store(true);
}

void TJackTestClient::PlayImpulse(int port) {
  // The port is set to silence first, so that nothing but the impulse is heard from it, which also
  // ends a sine or constant there. The old positions are cleared before the request is raised; in
  // the other order a callback could store the new position and have it wiped.
  PlayConstant(port, 0);
  ImpulseAt.store(-1);
  for (TState::TInput& in : State->Inputs)
    in.ImpulseAt.store(-1);
  State->Outputs[size_t(port)].Impulse.store(true);
}

float TJackTestClient::LastSample(int port) const {
  return State->Inputs[size_t(port)].Last.load();
}

float TJackTestClient::Peak(int port) const {
  return State->Inputs[size_t(port)].Peak.load();
}

int64_t TJackTestClient::ImpulseSeenAt(int port) const {
  return State->Inputs[size_t(port)].ImpulseAt.load();
}

void TJackTestClient::SendMidi(int port, const std::vector<uint8_t>& bytes) {
  // Header and message go in as one entry, the form Play takes out: port 0 with 90 3C 40 becomes
  // 00 03 90 3C 40. The length travels in one byte, so a message may have at most 255 bytes.
  uint8_t entry[258] = {uint8_t(port), uint8_t(bytes.size())};
  std::memcpy(entry + 2, bytes.data(), std::min<size_t>(bytes.size(), 255));
  jack_ringbuffer_write(State->ToSend, reinterpret_cast<const char*>(entry), 2 + entry[1]);
}

std::vector<TMidiMessage> TJackTestClient::TakeMidi() {
  std::vector<TMidiMessage> messages;
  uint8_t header[2];
  // Record writes each entry whole, so once a header can be read its message is there too and
  // needs no check of its own. Entries taken here are gone from the buffer, and the next call
  // returns only later ones.
  while (jack_ringbuffer_read_space(State->Received) >= 2) {
    jack_ringbuffer_read(State->Received, reinterpret_cast<char*>(header), 2);
    TMidiMessage message{header[0], std::vector<uint8_t>(header[1])};
    jack_ringbuffer_read(State->Received, reinterpret_cast<char*>(message.Bytes.data()), header[1]);
    messages.push_back(std::move(message));
  }
  return messages;
}
