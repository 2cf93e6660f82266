#include "sim/testing/jack.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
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

namespace {

// The names the tests' servers take. JACK keeps every server in a registry
// of eight places in shared memory; a server that is killed keeps its place
// until a server of the same name starts, so the tests take their names
// from a small set that they reuse rather than leave a new name behind
// each time. A name a running server holds is passed over.
constexpr int ServerNames = 6;
// The least time a cycle of a test server takes on the clock.
constexpr int64_t CycleMicros = 20000;

// A test's lock around starting a server, so that tests in parallel never
// clear the registry under a server that is starting.
class TStartLock {
public:
  TStartLock() : Fd(open("/dev/shm/tarvox-jack-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (Fd >= 0)
      while (flock(Fd, LOCK_EX) != 0 && errno == EINTR)
        ;
  }
  ~TStartLock() {
    if (Fd >= 0)
      close(Fd);
  }
  TStartLock(const TStartLock&) = delete;
  TStartLock& operator=(const TStartLock&) = delete;

private:
  int Fd;
};

// Whether JACK's registry is in use: a JACK server runs, whoever started
// it (one that is starting may not hold the registry yet), or a process
// holds the registry, as a client that has joined a server does (the
// test's own process included). libjack maps the registry once and keeps
// it, so a process that holds it would find its servers' shared memory
// through the old one for good if it were cleared.
bool RegistryInUse() {
  DIR* proc = opendir("/proc");
  if (proc == nullptr)
    return true;
  bool used = false;
  while (dirent* entry = readdir(proc)) {
    if (used || entry->d_name[0] < '1' || entry->d_name[0] > '9')
      continue;
    std::string dir = "/proc/" + std::string(entry->d_name);
    char comm[32] = {};
    if (FILE* name = std::fopen((dir + "/comm").c_str(), "re")) {
      used = std::fgets(comm, sizeof comm, name) != nullptr &&
             std::string_view(comm).substr(0, 5) == "jackd";
      std::fclose(name);
    }
    FILE* maps = used ? nullptr : std::fopen((dir + "/maps").c_str(), "re");
    if (maps == nullptr)
      continue;
    char line[512];
    while (!used && std::fgets(line, sizeof line, maps) != nullptr)
      used = std::strstr(line, "/dev/shm/jack-shm-registry") != nullptr &&
             std::strstr(line, "(deleted)") == nullptr;
    std::fclose(maps);
  }
  closedir(proc);
  return used;
}

} // namespace

TJackServer::TJackServer(int periodFrames) {
  // More tests at once than there are names: the one more waits for a name
  // to come free.
  TClock::time_point deadline = TClock::now() + 4min;
  bool cleared = false;
  while (!IsUp && TClock::now() < deadline) {
    {
      TStartLock lock;
      bool refused = false;
      for (int n = 0; n < ServerNames && !IsUp; ++n) {
        // The name stays this object's while it lives, its server killed
        // and started again included.
        std::string name = "tarvox_test_" + std::to_string(n);
        NameFd = open(("/dev/shm/tarvox-jack-tests-" + name + ".lock").c_str(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (NameFd >= 0 && flock(NameFd, LOCK_EX | LOCK_NB) == 0) {
          IsUp = Start(name, periodFrames);
          refused = !IsUp;
        }
        if (!IsUp && NameFd >= 0) {
          close(NameFd);
          NameFd = -1;
        }
      }
      // A free name refused and the registry not in use: its places are
      // those of servers that were killed under other names, and it holds
      // nothing anybody uses. Names that other tests hold only mean
      // waiting: their servers may be between a kill and a start while
      // their cards keep the registry.
      if (refused && !cleared && !RegistryInUse()) {
        unlink("/dev/shm/jack-shm-registry");
        cleared = true;
        continue;
      }
    }
    if (!IsUp)
      std::this_thread::sleep_for(100ms);
  }
}

bool TJackServer::Start(const std::string& name, int periodFrames) {
  // A server that answers under the name is another test's; the probe
  // below would take it for this one.
  if (jack_client_t* other = Join("tarvox-probe", name)) {
    jack_client_close(other);
    return false;
  }
  ServerName = name;
  std::string period = std::to_string(periodFrames);
  // Each cycle is given at least CycleMicros of the clock, so that the
  // clients of a loaded machine finish their cycles before the next one
  // begins: an xrun would lose what a test sent or spoil what it measures.
  // What the tests look at is counted in frames, which stay as they are.
  std::string wait =
      std::to_string(std::max<int64_t>(CycleMicros, periodFrames * 1000000LL / 48000));
  ProcessId = fork();
  if (ProcessId == 0) {
    // A test that dies takes its server along, and the server gives up its
    // place in the registry as it goes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execlp("jackd", "jackd", "--no-realtime", "-n", ServerName.c_str(), "-d", "dummy", "-r",
           "48000", "-p", period.c_str(), "-w", wait.c_str(), nullptr);
    _exit(127);
  }
  if (ProcessId < 0)
    return false;
  // jackd ends at once when the name is taken or the registry is full.
  bool up = WaitUntil(
                [&] {
                  if (Ended(ProcessId)) {
                    ProcessId = -1;
                    return true;
                  }
                  jack_client_t* probe = Join("tarvox-probe", ServerName);
                  if (probe != nullptr)
                    jack_client_close(probe);
                  return probe != nullptr;
                },
                10s) &&
            ProcessId > 0;
  if (!up)
    StopHeld(SIGKILL);
  return up;
}

TJackServer::~TJackServer() {
  Stop(SIGTERM);
  if (NameFd >= 0)
    close(NameFd);
}

void TJackServer::Kill() {
  Stop(SIGKILL);
}

bool TJackServer::Restart(int periodFrames) {
  TStartLock lock;
  StopHeld(SIGKILL);
  IsUp = Start(ServerName, periodFrames);
  return IsUp;
}

void TJackServer::Stop(int signal) {
  // No other test takes the name before what the server left is gone.
  TStartLock lock;
  StopHeld(signal);
}

void TJackServer::StopHeld(int signal) {
  if (ProcessId <= 0)
    return;
  kill(ProcessId, signal);
  if (!WaitUntil([&] { return Ended(ProcessId); }, 5s)) {
    kill(ProcessId, SIGKILL);
    waitpid(ProcessId, nullptr, 0);
  }
  ProcessId = -1;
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
    std::atomic<int64_t> ImpulseAt{-1};
    std::atomic<float> LargestStep{0};
    std::atomic<int64_t> Moves{0};
    std::atomic<bool> ResetSteps{false};
  };
  // Events to send in one cycle and the word to patch after them: filled by
  // the test while Pending is false, taken by the player, which clears it.
  struct TPatched {
    std::atomic<bool> Pending{false};
    int Port = 0;
    std::vector<TTimedMidi> Events;
    int PatchAt = -1;
    uint32_t PatchValue = 0;
  };

  jack_client_t* Player = nullptr;
  jack_client_t* Recorder = nullptr;
  std::array<TOutput, AudioPorts> Outputs;
  std::array<TInput, AudioPorts> Inputs;
  std::array<jack_port_t*, MidiPorts> MidiOuts{}, MidiIns{};
  TPatched Patched;
  // Entries of a port byte, a size byte and the message.
  jack_ringbuffer_t* ToSend = jack_ringbuffer_create(1 << 14);
  jack_ringbuffer_t* Received = jack_ringbuffer_create(1 << 14);
  std::atomic<int64_t>* ImpulseAt = nullptr;
  std::atomic<int64_t> Xruns{0};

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
      if (out.Impulse.exchange(false)) {
        std::fill(buffer, buffer + frames, 0.0f);
        buffer[0] = 1.0f;
        s->ImpulseAt->store(now);
      } else if (out.Sine.load(Relaxed)) {
        double step = 2 * M_PI * out.Hertz.load(Relaxed) / SampleRate;
        for (jack_nframes_t i = 0; i < frames; ++i, out.Phase += step)
          buffer[i] = value * float(std::sin(out.Phase));
        out.Phase = std::fmod(out.Phase, 2 * M_PI);
      } else {
        std::fill(buffer, buffer + frames, value);
      }
    }
    std::array<void*, MidiPorts> midi{};
    for (size_t port = 0; port < MidiPorts; ++port) {
      midi[port] = jack_port_get_buffer(s->MidiOuts[port], frames);
      jack_midi_clear_buffer(midi[port]);
    }
    uint8_t entry[258];
    while (jack_ringbuffer_read_space(s->ToSend) >= 2) {
      jack_ringbuffer_peek(s->ToSend, reinterpret_cast<char*>(entry), 2);
      size_t size = 2 + entry[1];
      if (jack_ringbuffer_read_space(s->ToSend) < size)
        break;
      jack_ringbuffer_read(s->ToSend, reinterpret_cast<char*>(entry), size);
      jack_midi_event_write(midi[entry[0]], 0, entry + 2, entry[1]);
    }
    if (s->Patched.Pending.load()) {
      void* buffer = midi[size_t(s->Patched.Port)];
      for (const TTimedMidi& event : s->Patched.Events)
        jack_midi_event_write(buffer, event.Time, event.Bytes.data(), event.Bytes.size());
      if (s->Patched.PatchAt >= 0)
        std::memcpy(static_cast<uint8_t*>(buffer) + s->Patched.PatchAt, &s->Patched.PatchValue, 4);
      s->Patched.Pending.store(false);
    }
    return 0;
  }

  static int CountXrun(void* arg) {
    ++static_cast<TState*>(arg)->Xruns;
    return 0;
  }

  static int Record(jack_nframes_t frames, void* arg) {
    auto* s = static_cast<TState*>(arg);
    jack_nframes_t now = jack_last_frame_time(s->Recorder);
    for (TInput& in : s->Inputs) {
      auto* buffer = static_cast<const float*>(jack_port_get_buffer(in.Port, frames));
      float peak = 0;
      float previous = in.Last.load(Relaxed);
      float largest = in.LargestStep.load(Relaxed);
      int64_t moves = in.Moves.load(Relaxed);
      if (in.ResetSteps.exchange(false)) {
        previous = buffer[0];
        largest = 0;
        moves = 0;
      }
      for (jack_nframes_t i = 0; i < frames; ++i) {
        peak = std::max(peak, std::fabs(buffer[i]));
        if (buffer[i] > 0.5f && in.ImpulseAt.load(Relaxed) < 0)
          in.ImpulseAt.store(int64_t(now) + i);
        largest = std::max(largest, std::fabs(buffer[i] - previous));
        moves += buffer[i] != previous;
        previous = buffer[i];
      }
      in.Peak.store(peak, Relaxed);
      in.LargestStep.store(largest, Relaxed);
      in.Moves.store(moves, Relaxed);
      // Last: what the test reads first of these.
      in.Last.store(buffer[frames - 1], std::memory_order_release);
    }
    for (size_t port = 0; port < MidiPorts; ++port) {
      void* buffer = jack_port_get_buffer(s->MidiIns[port], frames);
      uint32_t count = jack_midi_get_event_count(buffer);
      for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size > 255 ||
            jack_ringbuffer_write_space(s->Received) < 10 + event.size)
          continue;
        // One write, so that the reader never sees half an entry.
        uint8_t entry[266] = {uint8_t(port), uint8_t(event.size)};
        int64_t frame = int64_t(now) + event.time;
        std::memcpy(entry + 2, &frame, sizeof frame);
        std::memcpy(entry + 10, event.buffer, event.size);
        jack_ringbuffer_write(s->Received, reinterpret_cast<const char*>(entry), 10 + event.size);
      }
    }
    return 0;
  }
};

TJackTestClient::TJackTestClient(const std::string& server) : State(std::make_unique<TState>()) {
  State->ImpulseAt = &ImpulseAt;
  // A server on a loaded machine may not answer a join in time: the client
  // waits for it to take them.
  WaitUntil(
      [&] {
        if (State->Player == nullptr)
          State->Player = Join("tarvox-test-play", server);
        if (State->Recorder == nullptr)
          State->Recorder = Join("tarvox-test-rec", server);
        return Ready();
      },
      30s);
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
  jack_set_process_callback(State->Player, TState::Play, State.get());
  jack_set_process_callback(State->Recorder, TState::Record, State.get());
  jack_set_xrun_callback(State->Recorder, TState::CountXrun, State.get());
  if (jack_activate(State->Player) != 0 || jack_activate(State->Recorder) != 0) {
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

bool TJackTestClient::HasPort(const std::string& name) const {
  return jack_port_by_name(State->Player, name.c_str()) != nullptr;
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

void TJackTestClient::ResetSteps() {
  for (TState::TInput& in : State->Inputs)
    in.ResetSteps.store(true);
  WaitUntil([&] {
    return std::none_of(State->Inputs.begin(), State->Inputs.end(),
                        [](const TState::TInput& in) { return in.ResetSteps.load(); });
  });
}

float TJackTestClient::LargestStep(int port) const {
  return State->Inputs[size_t(port)].LargestStep.load();
}

int64_t TJackTestClient::Moves(int port) const {
  return State->Inputs[size_t(port)].Moves.load();
}

int64_t TJackTestClient::Xruns() const {
  return State->Xruns.load();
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

bool TJackTestClient::SendMidiPatched(int port, const std::vector<TTimedMidi>& events, int patchAt,
                                      uint32_t patchValue) {
  TState::TPatched& patched = State->Patched;
  if (!WaitUntil([&] { return !patched.Pending.load(); }))
    return false;
  patched.Port = port;
  patched.Events = events;
  patched.PatchAt = patchAt;
  patched.PatchValue = patchValue;
  patched.Pending.store(true);
  return WaitUntil([&] { return !patched.Pending.load(); });
}

std::vector<TMidiMessage> TJackTestClient::TakeMidi() {
  std::vector<TMidiMessage> messages;
  uint8_t header[10];
  while (jack_ringbuffer_read_space(State->Received) >= sizeof header) {
    jack_ringbuffer_read(State->Received, reinterpret_cast<char*>(header), sizeof header);
    TMidiMessage message{header[0], std::vector<uint8_t>(header[1])};
    std::memcpy(&message.Frame, header + 2, sizeof message.Frame);
    jack_ringbuffer_read(State->Received, reinterpret_cast<char*>(message.Bytes.data()), header[1]);
    messages.push_back(std::move(message));
  }
  return messages;
}
