// The JACK engine: one JACK client per card, "Tarvo4-M #1" to "#4", whose
// ports are the card's analog inputs and outputs, what programs play on and
// record from its wave devices, and its MIDI ports. The process callback
// applies the card's rules (sim/card/rules.h) to every sample and MIDI event.
//
// The process callback runs on the server's real-time thread: it takes no
// lock, allocates nothing and makes no system call. The daemon's thread
// hands it the words and filters through atomics, one per word, and takes
// back the peaks and record states the same way; the port-connect callback
// (JACK's notification thread) tells it which record ports are connected.
#include "sim/card/engine.h"

#include "sim/card/rules.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(std::atomic<uint16_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr auto Relaxed = std::memory_order_relaxed;

// The MIDI paths, by the port of the configuration record whose filters
// they apply: port 0 plays to MIDI Out 1, port 1 to MIDI Out 2, ports 2 and
// 3 record from MIDI In 1 and 2.
constexpr const char* MidiFrom[MidiPorts] = {"midi_play_1", "midi_play_2", "midi_in_1",
                                             "midi_in_2"};
constexpr const char* MidiTo[MidiPorts] = {"midi_out_1", "midi_out_2", "midi_rec_1", "midi_rec_2"};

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
  // Updates kept to the stored filter when it can be read whole.
  void Load(TMidiFilter& kept) const {
    uint32_t before = Sequence.load(std::memory_order_acquire);
    if (before & 1)
      return;
    TMidiFilter filter;
    filter.On = On.load(Relaxed);
    for (size_t slot = 0; slot < Commands.size(); ++slot)
      filter.Commands[slot] = Commands[slot].load(Relaxed);
    filter.System = System.load(Relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (Sequence.load(Relaxed) == before)
      kept = filter;
  }
};

// Raises a peak that the daemon's thread may take (exchange with 0)
// meanwhile.
void RaisePeak(std::atomic<int32_t>& peak, int32_t level) {
  int32_t seen = peak.load(Relaxed);
  while (level > seen && !peak.compare_exchange_weak(seen, level, Relaxed))
    ;
}

// Scales a buffer into another, clipped, and gives the highest magnitude.
float ScaleBuffer(const float* from, float* to, jack_nframes_t frames, float gain) {
  float highest = 0;
  for (jack_nframes_t i = 0; i < frames; ++i) {
    float sample = ClipSample(from[i] * gain);
    to[i] = sample;
    highest = std::max(highest, std::fabs(sample));
  }
  return highest;
}

class TJackCard {
public:
  TJackCard(int card, const std::string& server);
  ~TJackCard();
  TJackCard(const TJackCard&) = delete;
  TJackCard& operator=(const TJackCard&) = delete;

  void Activate();
  void SetWords(const TCardWords& words);
  void SetFilters(const TConfigBlock& block);
  TLevels TakePeaks(bool input, int pair);
  bool Recording(int pair) const { return RecordingNow[size_t(pair)].load(Relaxed); }
  // Why the client was shut down, or empty.
  std::string Failure() const;

private:
  static int Process(jack_nframes_t frames, void* arg);
  static void PortConnect(jack_port_id_t a, jack_port_id_t b, int connect, void* arg);
  static void Shutdown(jack_status_t code, const char* reason, void* arg);
  void Run(jack_nframes_t frames);
  jack_port_t* Register(const std::string& name, const char* type, unsigned long flags);

  int Card;
  std::string Name;
  jack_client_t* Client = nullptr;
  std::array<jack_port_t*, 4> In{}, Play{}, Out{}, Rec{};
  std::array<jack_port_t*, MidiPorts> MidiIn{}, MidiOut{};

  // From the daemon's thread.
  std::array<std::atomic<uint32_t>, 2> Gain{}, InMute{}, Volume{}, OutMute{}, Monitor{};
  std::array<std::atomic<bool>, 2> RecordingWord{}, PunchingWord{};
  std::array<TSharedFilter, MidiPorts> Filters;
  // The process callback's own: the filters it applies.
  std::array<TMidiFilter, MidiPorts> CallbackFilters{};
  // From the notification thread.
  std::array<std::atomic<bool>, 4> RecConnected{};
  // To the daemon's thread: per channel, and per input pair.
  std::array<std::atomic<int32_t>, 4> InPeak{}, OutPeak{};
  std::array<std::atomic<bool>, 2> RecordingNow{};
  // Written once by the shutdown callback, before ShutDown is set.
  char ShutdownReason[256] = {};
  std::atomic<bool> ShutDown{false};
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

TJackCard::TJackCard(int card, const std::string& server)
    : Card(card), Name("Tarvo4-M #" + std::to_string(card + 1)) {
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
      throw std::runtime_error("no JACK server runs" +
                               (server.empty() ? std::string(" (the default server)")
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
  jack_on_info_shutdown(Client, Shutdown, this);
  if (jack_set_process_callback(Client, Process, this) != 0 ||
      jack_set_port_connect_callback(Client, PortConnect, this) != 0) {
    jack_client_close(Client);
    throw std::runtime_error("cannot set the callbacks of \"" + Name + "\"");
  }
}

TJackCard::~TJackCard() {
  // A client whose server went away has nothing left to say goodbye to.
  if (!ShutDown.load())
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

void TJackCard::SetWords(const TCardWords& words) {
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

void TJackCard::SetFilters(const TConfigBlock& block) {
  for (int port = 0; port < MidiPorts; ++port)
    Filters[size_t(port)].Store(MidiPortFilter(block, Card, port));
}

TLevels TJackCard::TakePeaks(bool input, int pair) {
  std::array<std::atomic<int32_t>, 4>& peaks = input ? InPeak : OutPeak;
  return {peaks[size_t(2 * pair)].exchange(0), peaks[size_t(2 * pair + 1)].exchange(0)};
}

std::string TJackCard::Failure() const {
  if (!ShutDown.load())
    return "";
  std::string reason(ShutdownReason, strnlen(ShutdownReason, sizeof ShutdownReason));
  return "the JACK server of \"" + Name + "\" went away" + (reason.empty() ? "" : ": " + reason);
}

int TJackCard::Process(jack_nframes_t frames, void* arg) {
  static_cast<TJackCard*>(arg)->Run(frames);
  return 0;
}

void TJackCard::Run(jack_nframes_t frames) {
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
  bool rolling = jack_transport_query(Client, nullptr) == JackTransportRolling;
  for (size_t pair = 0; pair < 2; ++pair)
    RecordingNow[pair].store(rolling && (RecConnected[2 * pair].load(Relaxed) ||
                                         RecConnected[2 * pair + 1].load(Relaxed)),
                             Relaxed);

  // The inputs first: the outputs may carry what they record in the same
  // cycle.
  std::array<const float*, 4> rec{};
  for (size_t ch = 0; ch < 4; ++ch) {
    auto* from = static_cast<const float*>(jack_port_get_buffer(In[ch], frames));
    auto* to = static_cast<float*>(jack_port_get_buffer(Rec[ch], frames));
    float gain = SampleGain(InputFactor(words.Inputs[ch / 2], int(ch % 2)));
    RaisePeak(InPeak[ch], SampleLevel(ScaleBuffer(from, to, frames, gain)));
    rec[ch] = to;
  }
  for (size_t ch = 0; ch < 4; ++ch) {
    size_t pair = ch / 2, side = ch % 2;
    int source = RoutedSource(words.Outputs[pair].Monitor, words.Inputs);
    const float* from = source >= 0
                            ? rec[2 * size_t(source) + side]
                            : static_cast<const float*>(jack_port_get_buffer(Play[ch], frames));
    auto* to = static_cast<float*>(jack_port_get_buffer(Out[ch], frames));
    float gain = SampleGain(OutputFactor(words.Outputs[pair], int(side)));
    RaisePeak(OutPeak[ch], SampleLevel(ScaleBuffer(from, to, frames, gain)));
  }

  for (size_t port = 0; port < MidiPorts; ++port) {
    TMidiFilter& filter = CallbackFilters[port];
    Filters[port].Load(filter);
    void* from = jack_port_get_buffer(MidiIn[port], frames);
    void* to = jack_port_get_buffer(MidiOut[port], frames);
    jack_midi_clear_buffer(to);
    uint32_t count = jack_midi_get_event_count(from);
    for (uint32_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, from, i) == 0 && MidiPasses(filter, event.buffer, event.size))
        jack_midi_event_write(to, event.time, event.buffer, event.size);
    }
  }
}

void TJackCard::PortConnect(jack_port_id_t, jack_port_id_t, int, void* arg) {
  auto* card = static_cast<TJackCard*>(arg);
  for (size_t ch = 0; ch < 4; ++ch)
    card->RecConnected[ch].store(jack_port_connected(card->Rec[ch]) > 0, Relaxed);
}

void TJackCard::Shutdown(jack_status_t, const char* reason, void* arg) {
  // Runs as a signal handler would: it copies and sets a flag, no more.
  auto* card = static_cast<TJackCard*>(arg);
  if (reason != nullptr)
    std::strncpy(card->ShutdownReason, reason, sizeof card->ShutdownReason - 1);
  card->ShutDown.store(true);
}

// libjack's own messages would go to stderr from any of its threads; the
// engine says itself what went wrong.
void Silent(const char*) {}

class TJackEngine : public TSoundEngine {
public:
  TJackEngine(const TMachineDescription& machine, const TConfigBlock& config) {
    jack_set_error_function(Silent);
    jack_set_info_function(Silent);
    for (int card = 0; card < machine.Cards; ++card) {
      Cards.push_back(std::make_unique<TJackCard>(card, machine.JackServer));
      Cards.back()->SetWords(TCardWords{});
      Cards.back()->SetFilters(config);
    }
    for (auto& card : Cards)
      card->Activate();
  }

  void SetWords(int card, const TCardWords& words) override {
    Cards[size_t(card)]->SetWords(words);
  }
  void SetConfig(const TConfigBlock& block) override {
    for (auto& card : Cards)
      card->SetFilters(block);
  }
  TLevels TakePeaks(int card, bool input, int pair) override {
    return Cards[size_t(card)]->TakePeaks(input, pair);
  }
  bool Recording(int card, int pair) const override { return Cards[size_t(card)]->Recording(pair); }
  std::string Failure() const override {
    for (const auto& card : Cards)
      if (std::string failure = card->Failure(); !failure.empty())
        return failure;
    return "";
  }

private:
  std::vector<std::unique_ptr<TJackCard>> Cards;
};

} // namespace

std::unique_ptr<TSoundEngine> OpenJackEngine(const TMachineDescription& machine,
                                             const TConfigBlock& config) {
  return std::make_unique<TJackEngine>(machine, config);
}
