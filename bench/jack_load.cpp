// The parts of bench/jack_load.sh that talk to JACK and to the card:
//
//   bench_jack_load passthrough SERVER      four clients with the card's ports,
//                                          each input copied to an output, until
//                                          SIGTERM
//   bench_jack_load meter CARDS [moving]    both mixers' metering of the card
//                                          daemon of TARVOX_ROOT: every pair's
//                                          meter on, its peaks read ten times a
//                                          second, until SIGTERM; with moving,
//                                          every pair's gain and volume set anew
//                                          each 10 ms besides, so that the card
//                                          ramps all the time
//   bench_jack_load watch SECONDS SERVER    the DSP load (mean and highest) and
//                                          the xruns of the server over the time
//   bench_jack_load latency SERVER          the frames from a card's input to its
//                                          output, monitored, beside those from one
//                                          client to another
#include "sim/card/client.h"
#include "sim/card/protocol.h"
#include "sim/card/wavemsg.h"
#include "sim/card/wavewire.h"
#include "sim/testing/jack.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::atomic<bool> Stop{false};

void OnStop(int) {
  Stop.store(true);
}

void Silent(const char*) {}

jack_client_t* Join(const std::string& name, const std::string& server) {
  jack_status_t status{};
  jack_client_t* client = jack_client_open(
      name.c_str(), jack_options_t(JackNoStartServer | JackServerName), &status, server.c_str());
  if (client == nullptr)
    std::fprintf(stderr, "bench_jack_load: cannot join %s as %s\n", server.c_str(), name.c_str());
  return client;
}

// One client with a card's ports: 8 audio and 4 MIDI inputs, each copied to
// its output.
struct TPassThrough {
  jack_client_t* Client = nullptr;
  std::vector<jack_port_t*> AudioIn, AudioOut, MidiIn, MidiOut;

  static int Process(jack_nframes_t frames, void* arg) {
    auto* p = static_cast<TPassThrough*>(arg);
    for (size_t i = 0; i < p->AudioIn.size(); ++i)
      std::memcpy(jack_port_get_buffer(p->AudioOut[i], frames),
                  jack_port_get_buffer(p->AudioIn[i], frames), frames * sizeof(float));
    for (size_t i = 0; i < p->MidiIn.size(); ++i) {
      void* from = jack_port_get_buffer(p->MidiIn[i], frames);
      void* to = jack_port_get_buffer(p->MidiOut[i], frames);
      jack_midi_clear_buffer(to);
      for (uint32_t e = 0; e < jack_midi_get_event_count(from); ++e) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, from, e) == 0)
          jack_midi_event_write(to, event.time, event.buffer, event.size);
      }
    }
    return 0;
  }
};

int PassThrough(const std::string& server) {
  std::vector<std::unique_ptr<TPassThrough>> clients;
  for (int card = 1; card <= 4; ++card) {
    auto p = std::make_unique<TPassThrough>();
    p->Client = Join("passthrough #" + std::to_string(card), server);
    if (p->Client == nullptr)
      return 1;
    auto reg = [&](std::vector<jack_port_t*>& list, const char* name, const char* type,
                   unsigned long flags) {
      list.push_back(jack_port_register(p->Client, (name + std::to_string(list.size() + 1)).c_str(),
                                        type, flags, 0));
    };
    for (int i = 0; i < 8; ++i) {
      reg(p->AudioIn, "in_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
      reg(p->AudioOut, "out_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    }
    for (int i = 0; i < 4; ++i) {
      reg(p->MidiIn, "midi_in_", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
      reg(p->MidiOut, "midi_out_", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    }
    jack_set_process_callback(p->Client, TPassThrough::Process, p.get());
    if (jack_activate(p->Client) != 0)
      return 1;
    clients.push_back(std::move(p));
  }
  while (!Stop.load())
    std::this_thread::sleep_for(50ms);
  for (auto& p : clients)
    jack_client_close(p->Client);
  return 0;
}

uint32_t PairMessage(TCardClient& card, int c, int pair, bool input, uint32_t message,
                     uint32_t value = 0) {
  TWaveReply reply;
  TWaveReply::Decode(card.Call(CardProtocol::CmdPairMessage,
                               TPairRequest{c, pair, input, message, value}.Encode()),
                     reply);
  return reply.Result;
}

int Meter(int cards, bool moving) {
  TCardClient card;
  for (int c = 0; c < cards; ++c)
    for (int pair = 0; pair < 2; ++pair) {
      PairMessage(card, c, pair, true, CTL_IN_METER_ON);
      PairMessage(card, c, pair, false, CTL_OUT_METER_ON);
    }
  for (int tick = 0; !Stop.load(); ++tick) {
    if (moving) {
      // Faders dragged back and forth: each change a ramp of 5 ms.
      bool up = tick % 2 == 0;
      for (int c = 0; c < cards; ++c)
        for (int pair = 0; pair < 2; ++pair) {
          PairMessage(card, c, pair, true, CTL_IN_SET_GAIN, up ? 0x80008000 : 0x60006000);
          PairMessage(card, c, pair, false, WODM_SETVOLUME, up ? 0xFE00FE00 : 0xC000C000);
        }
    }
    if (tick % 10 == 0)
      for (int c = 0; c < cards; ++c)
        for (int pair = 0; pair < 2; ++pair) {
          PairMessage(card, c, pair, true, CTL_IN_GET_PEAKS);
          PairMessage(card, c, pair, false, CTL_OUT_GET_PEAKS);
        }
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

std::atomic<int> Xruns{0};

int CountXrun(void*) {
  ++Xruns;
  return 0;
}

// One server per process: libjack keeps the load of one server.
int Watch(int seconds, const std::string& server) {
  // A name of its own: a watcher that failed to join may have left its
  // name's semaphore behind.
  jack_client_t* client = Join("bench-watch-" + std::to_string(getpid()), server);
  if (client == nullptr)
    return 1;
  jack_set_xrun_callback(client, CountXrun, nullptr);
  jack_activate(client);
  std::vector<double> loads;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end && !Stop.load()) {
    std::this_thread::sleep_for(250ms);
    loads.push_back(jack_cpu_load(client));
  }
  double sum = 0;
  for (double load : loads)
    sum += load;
  std::sort(loads.begin(), loads.end());
  // The median as well: a loaded machine's stalls lift the mean of one
  // server and not the other's.
  std::printf("%s dsp_mean=%.2f dsp_max=%.2f xruns=%d dsp_median=%.2f\n", server.c_str(),
              loads.empty() ? 0.0 : sum / double(loads.size()), loads.empty() ? 0.0 : loads.back(),
              Xruns.load(), loads.empty() ? 0.0 : loads[loads.size() / 2]);
  jack_client_close(client);
  return 0;
}

int Latency(const std::string& server) {
  TCardClient card;
  PairMessage(card, 0, 0, false, CTL_OUT_SET_MONITOR, 0x00000000); // inputs 1-2, always
  TJackTestClient client(server);
  if (!client.Ready())
    return 1;
  client.Connect(client.AudioOut(0), "Tarvo4-M #1:in_1");
  client.Connect("Tarvo4-M #1:out_1", client.AudioIn(0));
  client.Connect(client.AudioOut(0), client.AudioIn(1));
  std::this_thread::sleep_for(200ms);
  client.PlayImpulse(0);
  if (!WaitUntil([&] { return client.ImpulseSeenAt(0) >= 0 && client.ImpulseSeenAt(1) >= 0; })) {
    std::fprintf(stderr, "bench_jack_load: the impulse did not come back\n");
    return 1;
  }
  int64_t played = client.ImpulsePlayedAt();
  std::printf("monitoring latency: %lld frames through the card, %lld frames directly\n",
              (long long)(client.ImpulseSeenAt(0) - played),
              (long long)(client.ImpulseSeenAt(1) - played));
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  jack_set_error_function(Silent);
  jack_set_info_function(Silent);
  std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "passthrough" && argc == 3)
      return PassThrough(argv[2]);
    if (mode == "meter" && (argc == 3 || (argc == 4 && std::string(argv[3]) == "moving")))
      return Meter(std::stoi(argv[2]), argc == 4);
    if (mode == "watch" && argc == 4)
      return Watch(std::stoi(argv[2]), argv[3]);
    if (mode == "latency" && argc == 3)
      return Latency(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_jack_load: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: bench_jack_load passthrough SERVER | meter CARDS [moving] | "
                       "watch SECONDS SERVER | latency SERVER\n");
  return 2;
}
