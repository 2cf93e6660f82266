// The JACK engine: one JACK client per card, "Tarvo4-M #1" to "#4", whose
// ports are the card's analog inputs and outputs, what programs play on and
// record from its wave devices, and its MIDI ports. The process callback
// applies the card's rules (sim/card/rules.h) to every sample and MIDI
// event, reaching each new factor and monitoring source over a short ramp
// (sim/card/ramp.h).
//
// The process callback runs on the server's real-time thread: it takes no
// lock, allocates nothing and makes no system call. The daemon's thread
// hands it the words and filters through atomics, one per word, and takes
// back the peaks the same way. These live in a card's shared state, which
// outlasts its clients: a card that joins its server again plays with the
// words and filters it had.
//
// A thread of the engine's own, the link, keeps the cards on their server:
// it waits for a client to be shut down (its server went away), then closes
// the clients and tries at a calm pace to join the server again, with the
// same names, until it is back. Once the cards have joined at the start,
// the daemon's thread never waits for the server, whatever it does: the
// link alone calls what talks to it, and the daemon's thread leaves the
// link behind when the server does not let the cards go at the end.
// Whether a pair records (the transport rolls and one of its record ports
// is connected) the daemon's thread asks the clients themselves, under a
// lock the link holds only to hand the clients over.
#include "sim/card/engine.h"

#include "sim/card/jackmidi.h"
#include "sim/card/ramp.h"
#include "sim/card/rules.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(std::atomic<uint16_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr auto Relaxed = std::memory_order_relaxed;

// How often the link tries to join a server that went away.
constexpr int RejoinIntervalMs = 1000;
// How long the start goes on trying a server that is there but does not
// take the card yet, and at what pace: a card's client that a process left
// without closing it keeps its name until the server has seen it go, and a
// loaded server may answer late.
constexpr auto StartPatience = std::chrono::seconds(3);
constexpr auto StartRetryPace = std::chrono::milliseconds(100);

// The MIDI paths, by the port of the configuration record whose filters
// they apply: port 0 plays to MIDI Out 1, port 1 to MIDI Out 2, ports 2 and
// 3 record from MIDI In 1 and 2.
constexpr const char* MidiFrom[MidiPorts] = {"midi_play_1", "midi_play_2", "midi_in_1",
                                             "midi_in_2"};
constexpr const char* MidiTo[MidiPorts] = {"midi_out_1", "midi_out_2", "midi_rec_1", "midi_rec_2"};

// A join that found no server.
class ENoServer : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A filter as the process callback reads it. The daemon's thread writes it
// under a sequence number that is odd while it writes; the callback takes a
// filter only when the number was even and the same before and after its
// read, so it never filters with half an old and half a new block. It does
// not wait for a write to end: a read that met one keeps the filter the
// callback had, and the next cycle takes the new one.
struct TSharedFilter {
  std::atomic<uint32_t> Sequence{0};
  std::atomic<bool> On{false};
  std::array<std::atomic<uint16_t>, 7> Commands{};
  std::atomic<uint16_t> System{0};

  void Store(const TMidiFilter& filter) {
    uint32_t sequence = Sequence.load(Relaxed);
    Sequence.store(sequence + 1, Relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t slot = 0; slot < Commands.size(); ++slot)
      Commands[slot].store(filter.Commands[slot], Relaxed);
    System.store(filter.System, Relaxed);
    On.store(filter.On, Relaxed);
    Sequence.store(sequence + 2, std::memory_order_release);
  }
  // Updates kept to the stored filter when it can be read whole; false when
  // it could not.
  bool Load(TMidiFilter& kept) const {
    uint32_t before = Sequence.load(std::memory_order_acquire);
    if (before & 1)
      return false;
    TMidiFilter filter;
    filter.On = On.load(Relaxed);
    for (size_t slot = 0; slot < Commands.size(); ++slot)
      filter.Commands[slot] = Commands[slot].load(Relaxed);
    filter.System = System.load(Relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (Sequence.load(Relaxed) != before)
      return false;
    kept = filter;
    return true;
  }
};

// Raises a peak that the daemon's thread may take (exchange with 0)
// meanwhile.
void RaisePeak(std::atomic<int32_t>& peak, int32_t level) {
  int32_t seen = peak.load(Relaxed);
  while (level > seen && !peak.compare_exchange_weak(seen, level, Relaxed))
    ;
}

// What the daemon's thread and a card's process callback share, whichever
// client of the card runs.
struct TCardShared {
  std::array<std::atomic<uint32_t>, 2> Gain{}, InMute{}, Volume{}, OutMute{}, Monitor{};
  std::array<std::atomic<bool>, 2> RecordingWord{}, PunchingWord{};
  std::array<TSharedFilter, MidiPorts> Filters;
  // To the daemon's thread: per channel.
  std::array<std::atomic<int32_t>, 4> InPeak{}, OutPeak{};

  void Store(const TCardWords& words) {
    for (size_t pair = 0; pair < 2; ++pair) {
      const TInputPair& in = words.Inputs[pair];
      const TOutputPair& out = words.Outputs[pair];
      Gain[pair].store(in.Gain, Relaxed);
      InMute[pair].store(in.Mute, Relaxed);
      RecordingWord[pair].store(in.Recording, Relaxed);
      PunchingWord[pair].store(in.Punching, Relaxed);
      Volume[pair].store(out.Volume, Relaxed);
      OutMute[pair].store(out.Mute, Relaxed);
      Monitor[pair].store(out.Monitor, Relaxed);
    }
  }
  TCardWords Load() const {
    TCardWords words;
    for (size_t pair = 0; pair < 2; ++pair) {
      words.Inputs[pair].Gain = Gain[pair].load(Relaxed);
      words.Inputs[pair].Mute = InMute[pair].load(Relaxed);
      words.Inputs[pair].Recording = RecordingWord[pair].load(Relaxed);
      words.Inputs[pair].Punching = PunchingWord[pair].load(Relaxed);
      words.Outputs[pair].Volume = Volume[pair].load(Relaxed);
      words.Outputs[pair].Mute = OutMute[pair].load(Relaxed);
      words.Outputs[pair].Monitor = Monitor[pair].load(Relaxed);
    }
    return words;
  }
  void ClearPeaks() {
    for (size_t ch = 0; ch < 4; ++ch) {
      InPeak[ch].store(0);
      OutPeak[ch].store(0);
    }
  }
};

std::string ServerName(const std::string& server) {
  return server.empty() ? "the default JACK server" : "the JACK server \"" + server + "\"";
}

// Whether a client of that name is on the server. The server refuses a name
// taken with a communication error, not with JackNameNotUnique.
bool NameTaken(const std::string& name, const std::string& server) {
  jack_status_t status{};
  int options = JackNoStartServer | (server.empty() ? 0 : JackServerName);
  jack_client_t* probe =
      server.empty()
          ? jack_client_open("tarvoxsim", jack_options_t(options), &status)
          : jack_client_open("tarvoxsim", jack_options_t(options), &status, server.c_str());
  if (probe == nullptr)
    return false;
  char* uuid = jack_get_uuid_for_client_name(probe, name.c_str());
  bool taken = uuid != nullptr;
  jack_free(uuid);
  jack_client_close(probe);
  return taken;
}

// A card's client on one run of its server.
class TJackCard {
public:
  // Throws ENoServer, or std::runtime_error for any other reason it cannot
  // join. wakeFd (an eventfd) is written when the server shuts the client
  // down.
  TJackCard(int card, const std::string& server, TCardShared& shared, int wakeFd);
  ~TJackCard();
  TJackCard(const TJackCard&) = delete;
  TJackCard& operator=(const TJackCard&) = delete;

  void Activate();
  bool Recording(int pair) const;
  bool ShutDown() const { return IsShutDown.load(); }
  // What the server gave as the reason it shut the client down.
  std::string Reason() const;

private:
  static int Process(jack_nframes_t frames, void* arg);
  static void Shutdown(jack_status_t code, const char* reason, void* arg);
  void Run(jack_nframes_t frames);
  jack_port_t* Register(const std::string& name, const char* type, unsigned long flags);

  std::string Name;
  TCardShared& Shared;
  int WakeFd;
  jack_client_t* Client = nullptr;
  std::array<jack_port_t*, 4> In{}, Play{}, Out{}, Rec{};
  std::array<jack_port_t*, MidiPorts> MidiIn{}, MidiOut{};

  // The process callback's own: the factors and sources as they move, and
  // the filters it applies.
  uint32_t RampFrames = 64;
  bool Fresh = true;
  std::array<TRamp, 4> InGain, OutGain;
  std::array<TCrossfade, 4> OutSource;
  std::array<TMidiFilter, MidiPorts> CallbackFilters{};
  std::unique_ptr<TJackMidiPath> Midi;
  // Written once by the shutdown callback, before IsShutDown is set.
  char ShutdownReason[256] = {};
  std::atomic<bool> IsShutDown{false};
};

TJackCard::TJackCard(int card, const std::string& server, TCardShared& shared, int wakeFd)
    : Name("Tarvo4-M #" + std::to_string(card + 1)), Shared(shared), WakeFd(wakeFd) {
  jack_status_t status{};
  int options = JackNoStartServer | JackUseExactName | (server.empty() ? 0 : JackServerName);
  Client = server.empty()
               ? jack_client_open(Name.c_str(), jack_options_t(options), &status)
               : jack_client_open(Name.c_str(), jack_options_t(options), &status, server.c_str());
  if (Client == nullptr) {
    if ((status & JackNameNotUnique) || NameTaken(Name, server))
      throw std::runtime_error("a client named \"" + Name + "\" is on " + ServerName(server) +
                               " already: another card runs there");
    if (status & JackServerFailed)
      throw ENoServer("no JACK server runs" + (server.empty()
                                                   ? std::string(" (the default server)")
                                                   : " under the name \"" + server + "\""));
    char code[16];
    std::snprintf(code, sizeof code, "0x%X", unsigned(status));
    throw std::runtime_error("cannot join " + ServerName(server) + " as \"" + Name + "\" (status " +
                             code + ")");
  }
  for (size_t ch = 0; ch < 4; ++ch) {
    std::string n = std::to_string(ch + 1);
    In[ch] = Register("in_" + n, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    Play[ch] = Register("play_" + n, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    Out[ch] = Register("out_" + n, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    Rec[ch] = Register("rec_" + n, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  }
  for (size_t port = 0; port < MidiPorts; ++port) {
    MidiIn[port] = Register(MidiFrom[port], JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    MidiOut[port] = Register(MidiTo[port], JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
  }
  RampFrames = RampLength(jack_get_sample_rate(Client));
  Midi = std::make_unique<TJackMidiPath>(
      jack_port_type_get_buffer_size(Client, JACK_DEFAULT_MIDI_TYPE));
  // The filters as they are now, whole, before the first cycle.
  for (size_t port = 0; port < MidiPorts; ++port)
    while (!Shared.Filters[port].Load(CallbackFilters[port]))
      std::this_thread::yield();
  jack_on_info_shutdown(Client, Shutdown, this);
  if (jack_set_process_callback(Client, Process, this) != 0) {
    jack_client_close(Client);
    throw std::runtime_error("cannot set the callbacks of \"" + Name + "\"");
  }
}

TJackCard::~TJackCard() {
  // A client whose server went away has nothing left to say goodbye to.
  if (!IsShutDown.load())
    jack_deactivate(Client);
  jack_client_close(Client);
}

jack_port_t* TJackCard::Register(const std::string& name, const char* type, unsigned long flags) {
  jack_port_t* port = jack_port_register(Client, name.c_str(), type, flags, 0);
  if (port == nullptr) {
    jack_client_close(Client);
    throw std::runtime_error("cannot register the port \"" + Name + ":" + name + "\"");
  }
  return port;
}

void TJackCard::Activate() {
  if (jack_activate(Client) != 0)
    throw std::runtime_error("cannot activate \"" + Name + "\" on its JACK server");
}

std::string TJackCard::Reason() const {
  if (!IsShutDown.load())
    return "";
  return std::string(ShutdownReason, strnlen(ShutdownReason, sizeof ShutdownReason));
}

int TJackCard::Process(jack_nframes_t frames, void* arg) {
  static_cast<TJackCard*>(arg)->Run(frames);
  return 0;
}

void TJackCard::Run(jack_nframes_t frames) {
  TCardWords words = Shared.Load();
  std::array<float, 4> inGain{}, outGain{};
  // The source each output plays: 0 its playback, 1 or 2 the record signal
  // of input pair 1 or 2 on the same side.
  std::array<size_t, 4> source{};
  for (size_t ch = 0; ch < 4; ++ch) {
    size_t pair = ch / 2, side = ch % 2;
    inGain[ch] = SampleGain(InputFactor(words.Inputs[pair], int(side)));
    outGain[ch] = SampleGain(OutputFactor(words.Outputs[pair], int(side)));
    source[ch] = size_t(RoutedSource(words.Outputs[pair].Monitor, words.Inputs) + 1);
  }
  if (Fresh) {
    // A new client starts where the words are, without ramps.
    for (size_t ch = 0; ch < 4; ++ch) {
      InGain[ch].Reset(inGain[ch]);
      OutGain[ch].Reset(outGain[ch]);
      OutSource[ch].Reset(source[ch]);
    }
    Fresh = false;
  }
  // The inputs first: the outputs may carry what they record in the same
  // cycle.
  std::array<const float*, 4> rec{};
  for (size_t ch = 0; ch < 4; ++ch) {
    auto* from = static_cast<const float*>(jack_port_get_buffer(In[ch], frames));
    auto* to = static_cast<float*>(jack_port_get_buffer(Rec[ch], frames));
    InGain[ch].Aim(inGain[ch], RampFrames);
    RaisePeak(Shared.InPeak[ch], SampleLevel(ScaleRamped(from, to, frames, InGain[ch])));
    rec[ch] = to;
  }
  for (size_t ch = 0; ch < 4; ++ch) {
    size_t side = ch % 2;
    std::array<const float*, TCrossfade::Sources> from = {
        static_cast<const float*>(jack_port_get_buffer(Play[ch], frames)), rec[side],
        rec[2 + side]};
    auto* to = static_cast<float*>(jack_port_get_buffer(Out[ch], frames));
    OutSource[ch].Aim(source[ch], RampFrames);
    OutGain[ch].Aim(outGain[ch], RampFrames);
    RaisePeak(Shared.OutPeak[ch],
              SampleLevel(MixRamped(from, to, frames, OutSource[ch], OutGain[ch])));
  }

  for (size_t port = 0; port < MidiPorts; ++port) {
    Shared.Filters[port].Load(CallbackFilters[port]);
    Midi->Pass(jack_port_get_buffer(MidiIn[port], frames),
               jack_port_get_buffer(MidiOut[port], frames), frames, CallbackFilters[port]);
  }
}

bool TJackCard::Recording(int pair) const {
  if (IsShutDown.load())
    return false;
  return jack_transport_query(Client, nullptr) == JackTransportRolling &&
         (jack_port_connected(Rec[size_t(2 * pair)]) > 0 ||
          jack_port_connected(Rec[size_t(2 * pair + 1)]) > 0);
}

void TJackCard::Shutdown(jack_status_t, const char* reason, void* arg) {
  // Runs as a signal handler would: it copies, sets a flag and wakes the
  // link, no more.
  auto* card = static_cast<TJackCard*>(arg);
  if (reason != nullptr)
    std::strncpy(card->ShutdownReason, reason, sizeof card->ShutdownReason - 1);
  card->IsShutDown.store(true);
  uint64_t one = 1;
  ssize_t written = write(card->WakeFd, &one, sizeof one);
  (void)written;
}

// libjack's own messages would go to stderr from any of its threads; the
// engine says itself what went wrong.
void Silent(const char*) {}

// What the engine and its link share; it lives as long as either, so that
// a link the server holds up at the end may be left behind.
class TLink {
public:
  TLink(const TMachineDescription& machine, const TConfigBlock& config, const TAllWords& words);
  ~TLink();
  TLink(const TLink&) = delete;
  TLink& operator=(const TLink&) = delete;

  // Joins the server with a client per card; throws as TJackCard does.
  void Join();
  // Join, tried again for a while where the server is there and refuses.
  void JoinAtStart();
  // The link's thread: keeps the cards on their server until Stop.
  void Run();
  void Stop();
  // Whether Run has ended within the time.
  bool WaitDone(std::chrono::milliseconds timeout);

  bool Recording(int card, int pair);
  std::vector<std::string> TakeMessages();

  std::vector<std::unique_ptr<TCardShared>> Shared;
  std::atomic<bool> Joined{false};

private:
  // Closes the clients (the link's thread only).
  void Leave();
  void Say(const std::string& text);
  // Waits for a wake-up (a shutdown, Stop), at most timeoutMs (-1: no end).
  void Sleep(int timeoutMs);

  std::string Server;
  int Cards;
  int WakeFd = -1;
  std::atomic<bool> Stopping{false};
  // Changed by the link's thread only, under ClientsMutex, which the
  // daemon's thread holds while it asks them.
  std::vector<std::unique_ptr<TJackCard>> Clients;
  std::mutex ClientsMutex;
  std::mutex MessagesMutex;
  std::vector<std::string> Messages;
  std::mutex DoneMutex;
  std::condition_variable DoneChanged;
  bool Done = false;
};

TLink::TLink(const TMachineDescription& machine, const TConfigBlock& config, const TAllWords& words)
    : Server(machine.JackServer), Cards(machine.Cards),
      WakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (WakeFd < 0)
    throw std::runtime_error(std::string("cannot make an event descriptor: ") +
                             std::strerror(errno));
  for (int card = 0; card < Cards; ++card) {
    Shared.push_back(std::make_unique<TCardShared>());
    Shared.back()->Store(words[size_t(card)]);
    for (int port = 0; port < MidiPorts; ++port)
      Shared.back()->Filters[size_t(port)].Store(MidiPortFilter(config, card, port));
  }
}

TLink::~TLink() {
  Clients.clear();
  close(WakeFd);
}

void TLink::Join() {
  std::vector<std::unique_ptr<TJackCard>> clients;
  for (int card = 0; card < Cards; ++card)
    clients.push_back(std::make_unique<TJackCard>(card, Server, *Shared[size_t(card)], WakeFd));
  for (auto& client : clients)
    client->Activate();
  std::lock_guard lock(ClientsMutex);
  Clients = std::move(clients);
  Joined.store(true);
}

void TLink::JoinAtStart() {
  auto deadline = std::chrono::steady_clock::now() + StartPatience;
  while (true) {
    try {
      Join();
      return;
    } catch (const ENoServer&) {
      throw;
    } catch (const std::exception&) {
      if (std::chrono::steady_clock::now() >= deadline)
        throw;
    }
    std::this_thread::sleep_for(StartRetryPace);
  }
}

void TLink::Leave() {
  std::vector<std::unique_ptr<TJackCard>> clients;
  {
    std::lock_guard lock(ClientsMutex);
    Joined.store(false);
    clients.swap(Clients);
  }
  clients.clear();
  for (auto& shared : Shared)
    shared->ClearPeaks();
}

void TLink::Say(const std::string& text) {
  std::lock_guard lock(MessagesMutex);
  Messages.push_back(text);
}

void TLink::Sleep(int timeoutMs) {
  pollfd wake{WakeFd, POLLIN, 0};
  if (poll(&wake, 1, timeoutMs) > 0) {
    uint64_t count;
    ssize_t taken = read(WakeFd, &count, sizeof count);
    (void)taken;
  }
}

void TLink::Run() {
  while (true) {
    auto shutDown = [&] {
      return std::find_if(Clients.begin(), Clients.end(),
                          [](const auto& c) { return c->ShutDown(); });
    };
    while (!Stopping.load() && shutDown() == Clients.end())
      Sleep(-1);
    if (Stopping.load())
      break;
    std::string reason = (*shutDown())->Reason();
    Leave();
    Say(ServerName(Server) + " went away" + (reason.empty() ? "" : " (" + reason + ")") +
        "; the cards wait for it to come back");
    std::string failure;
    while (!Stopping.load() && !Joined.load()) {
      Sleep(RejoinIntervalMs);
      if (Stopping.load())
        break;
      try {
        Join();
        Say("the cards are on " + ServerName(Server) + " again");
      } catch (const ENoServer&) {
        failure.clear();
      } catch (const std::exception& e) {
        // Said once until it changes: the link goes on trying.
        if (e.what() != failure)
          Say(std::string("cannot join yet: ") + e.what());
        failure = e.what();
      }
    }
  }
  Leave();
  std::lock_guard lock(DoneMutex);
  Done = true;
  DoneChanged.notify_all();
}

void TLink::Stop() {
  Stopping.store(true);
  uint64_t one = 1;
  ssize_t written = write(WakeFd, &one, sizeof one);
  (void)written;
}

bool TLink::WaitDone(std::chrono::milliseconds timeout) {
  std::unique_lock lock(DoneMutex);
  return DoneChanged.wait_for(lock, timeout, [&] { return Done; });
}

bool TLink::Recording(int card, int pair) {
  std::lock_guard lock(ClientsMutex);
  return Joined.load() && Clients[size_t(card)]->Recording(pair);
}

std::vector<std::string> TLink::TakeMessages() {
  std::lock_guard lock(MessagesMutex);
  std::vector<std::string> taken;
  taken.swap(Messages);
  return taken;
}

class TJackEngine : public TSoundEngine {
public:
  TJackEngine(const TMachineDescription& machine, const TConfigBlock& config,
              const TAllWords& words)
      : Link(std::make_shared<TLink>(machine, config, words)) {
    jack_set_error_function(Silent);
    jack_set_info_function(Silent);
    Link->JoinAtStart();
    Thread = std::thread([link = Link] { link->Run(); });
  }
  ~TJackEngine() override {
    if (Thread.joinable())
      Close(std::chrono::seconds(2));
  }

  void SetWords(int card, const TCardWords& words) override {
    Link->Shared[size_t(card)]->Store(words);
  }
  void SetConfig(const TConfigBlock& block) override {
    for (size_t card = 0; card < Link->Shared.size(); ++card)
      for (int port = 0; port < MidiPorts; ++port)
        Link->Shared[card]->Filters[size_t(port)].Store(MidiPortFilter(block, int(card), port));
  }
  TLevels TakePeaks(int card, bool input, int pair) override {
    TCardShared& shared = *Link->Shared[size_t(card)];
    std::array<std::atomic<int32_t>, 4>& peaks = input ? shared.InPeak : shared.OutPeak;
    TLevels levels{peaks[size_t(2 * pair)].exchange(0), peaks[size_t(2 * pair + 1)].exchange(0)};
    // Off the server there is nothing to measure.
    return Link->Joined.load() ? levels : TLevels{};
  }
  bool Recording(int card, int pair) override { return Link->Recording(card, pair); }
  bool OnServer() const override { return Link->Joined.load(); }
  std::vector<std::string> TakeMessages() override { return Link->TakeMessages(); }
  bool Close(std::chrono::milliseconds timeout) override {
    Link->Stop();
    if (!Link->WaitDone(timeout)) {
      Thread.detach();
      return false;
    }
    Thread.join();
    return true;
  }

private:
  std::shared_ptr<TLink> Link;
  std::thread Thread;
};

} // namespace

std::unique_ptr<TSoundEngine> OpenJackEngine(const TMachineDescription& machine,
                                             const TConfigBlock& config, const TAllWords& words) {
  return std::make_unique<TJackEngine>(machine, config, words);
}
