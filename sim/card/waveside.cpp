/*
 * Serves client requests against an in-memory model of the cards and turns changes on a pair into
 * event frames for the registrations that ask for them. Requests enter through Answer, which
 * checks them and hands driver messages to Apply, whether they came on a handle or straight for a
 * pair. Apply and RecordEvent change the words in Mixers, tell the peers through Notify and pass
 * the card's words to the engine when one is set. The public calls that may alter the dump raise
 * Version, which tells Dump whether its kept text still holds. Nothing here locks, so calls must
 * come one at a time, and FollowEngine needs UseEngine first.
 */
#include "sim/card/waveside.h"

#include <algorithm>
#include <cstdio>

#include "platform/win/text.h"

using namespace CardProtocol;

namespace {

// A JSON string. Texts are UTF-8; a byte that is not part of a valid
// sequence shows as U+FFFD, so that the output stays valid JSON.
std::string JsonString(const std::string& text) {
  // The quotes are part of the result, so callers append it as a finished JSON value.
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    unsigned char c = uint8_t(text[at]);
    size_t length = DecodeUtf8(text, at).Length;
    // Only one byte is skipped after a failed decode, so a good character right behind a stray
    // byte is still found.
    if (length == 0) {
      out += "\\ufffd";
      ++at;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
      ++at;
    } else if (c < 0x20) {
      // Backslash, u, four digits and the terminator take 7 bytes; c is below 0x20 here, so the
      // number never needs a fifth digit.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++at;
    } else {
      // A multi-byte character is copied whole and unescaped, which JSON allows.
      out.append(text, at, length);
      at += length;
    }
  }
  return out + "\"";
}

std::string JsonLevels(const TLevels& levels) {
  return "[" + std::to_string(levels[0]) + ", " + std::to_string(levels[1]) + "]";
}

const char* JsonBool(bool value) {
  return value ? "true" : "false";
}

// The record event bits of an input pair's state.
uint32_t RecordBits(bool recording, bool punching) {
  return uint32_t((recording ? RECORD_RECORDING : 0) | (punching ? RECORD_PUNCHING : 0));
}

// Numbers the channels from 1 on across the cards. With 4 channels per card, card 1 and pair 1
// (both counted from 0) give last = 4 + 2 + 2 = 8, hence "7-8".
std::string Channels(int card, int pair) {
  int last = ChannelsPerCard * card + 2 * pair + 2;
  return "\"" + std::to_string(last - 1) + "-" + std::to_string(last) + "\"";
}

} // namespace

// Mixers gets its size here and keeps it, so a card index checked against Cards() once stays good.
// CardSettings must have an entry for each of the machine's cards.
TWaveSide::TWaveSide(const TMachineDescription& machine, TSendEvent sendEvent)
    : JackServer(machine.JackServer), SendEvent(std::move(sendEvent)) {
  for (int card = 0; card < machine.Cards; ++card)
    Mixers.emplace_back(machine.CardSettings[size_t(card)]);
  // A device's place in its list is the id that clients open it by and that the dump prints.
  Devices.Inputs = machine.Devices(true);
  Devices.Outputs = machine.Devices(false);
}

// For a connection already known this replaces the pid and leaves its handles and attached state
// alone.
void TWaveSide::Connect(uint64_t connection, uint32_t pid) {
  ++Version;
  Peers[connection].Pid = pid;
}

// The handles and their registrations are destroyed with the peer, and no event tells the others.
// An unknown connection is no error.
void TWaveSide::Disconnect(uint64_t connection) {
  ++Version;
  Peers.erase(connection);
}

std::vector<uint64_t> TWaveSide::Attached() const {
  std::vector<uint64_t> attached;
  // The map runs by connection number, so this is the order of connecting as long as later
  // connections get higher numbers.
  for (const auto& [connection, peer] : Peers)
    if (peer.IsAttached)
      attached.push_back(connection);
  return attached;
}

// Looks up with find, since operator[] would add a peer; an unknown connection gives 0.
uint32_t TWaveSide::Pid(uint64_t connection) const {
  auto it = Peers.find(connection);
  return it == Peers.end() ? 0 : it->second.Pid;
}

// The reply comes by value and keeps the command it answers; only status and payload are replaced.
// The reason stays in ErrorText until the next Answer clears it.
TFrame TWaveSide::Refuse(TFrame reply, TStatus status, const std::string& why) {
  ErrorText = why;
  reply.Status = status;
  reply.Payload.clear();
  return reply;
}

// Two levels of failure leave here. A request that cannot be taken gets a status from Refuse and
// no payload, while a driver message the pair turns down is a normal reply whose payload carries
// the driver's error in Result.
TFrame TWaveSide::Answer(uint64_t connection, const TFrame& request) {
  ErrorText.clear();
  TFrame reply;
  reply.Command = request.Command;
  const TCommandInfo* info = FindCommand(request.Command);
  // Raised before the checks, for reads and refused requests too. That may cost a needless rebuild
  // of the dump but cannot leave an outdated one in use.
  ++Version;
  // The range test rests on how the commands are numbered. A new command numbered inside the range
  // needs a case below, or it is answered with an empty payload as if it had been carried out.
  if (info == nullptr || request.Command < CmdAttach || request.Command > CmdRecordEvent ||
      request.Command == CmdRemoveCard)
    return Refuse(reply, StatusUnknownCommand,
                  "unknown command " + std::to_string(request.Command));
  // Tested ahead of the cases because they read the payload without looking at its length;
  // CmdCloseHandle, for one, reads its handle straight from data().
  if (request.Payload.size() != info->RequestSize)
    return Refuse(reply, StatusBadSize,
                  std::string(info->Name) + " with " + std::to_string(request.Payload.size()) +
                      " bytes, not " + std::to_string(info->RequestSize));
  // A connection that Connect was not called for gets a fresh entry here, with pid 0 and not
  // attached. That is enough for pair messages, signals and record events, as of the cases below
  // only CmdOpenHandle asks for the attachment.
  TPeer& peer = Peers[connection];
  std::string what = info->Name;
  // The last argument is the limit for the second index, so the same test serves pairs
  // (PairsPerCard) and channels (ChannelsPerCard).
  auto checkPair = [&](int card, int pair, int pairs) { return card < Cards() && pair < pairs; };

  switch (request.Command) {
  case CmdAttach:
    peer.IsAttached = true;
    break;
  case CmdDeviceList:
    reply.Payload = Devices.Encode();
    break;
  case CmdOpenHandle: {
    TOpenRequest open;
    if (!TOpenRequest::Decode(request.Payload, open))
      return Refuse(reply, StatusBadValue, what + ": not a device side");
    if (!peer.IsAttached)
      return Refuse(reply, StatusNotAttached, what + " before attach");
    const std::vector<TWaveDevice>& list = open.Input ? Devices.Inputs : Devices.Outputs;
    if (open.Device >= list.size())
      return Refuse(reply, StatusNoSuchDevice, what + ": no device " + std::to_string(open.Device));
    const TWaveDevice& device = list[open.Device];
    if (!device.IsCards())
      return Refuse(reply, StatusNotCardDevice, what + ": " + device.Name + " is not the card's");
    // Tested before the handle number is, so with 128 handles open even a number already in use is
    // answered StatusNoRoom.
    if (peer.Handles.size() >= MaxHandles)
      return Refuse(reply, StatusNoRoom,
                    what + ": pid " + std::to_string(peer.Pid) + " holds " +
                        std::to_string(MaxHandles) + " handles already");
    // Handle numbers are the client's choice and need to differ only within its connection.
    // emplace leaves an existing entry untouched, so a repeated number does not harm the open
    // handle or its registrations. Card and pair are copied from the device, and later messages
    // take them from the handle.
    if (!peer.Handles
             .emplace(open.Handle,
                      THandle{open.Input, open.Device, device.Card, device.Pair, open.Window, {}})
             .second)
      return Refuse(reply, StatusBadValue,
                    what + ": handle " + std::to_string(open.Handle) + " is open already");
    break;
  }
  case CmdCloseHandle: {
    uint32_t handle = GetUint32(request.Payload.data());
    if (peer.Handles.erase(handle) == 0)
      return Refuse(reply, StatusNoSuchHandle, what + ": no handle " + std::to_string(handle));
    break;
  }
  case CmdWaveMessage: {
    TWaveRequest message;
    TWaveRequest::Decode(request.Payload, message);
    auto it = peer.Handles.find(message.Handle);
    if (it == peer.Handles.end())
      return Refuse(reply, StatusNoSuchHandle,
                    what + ": no handle " + std::to_string(message.Handle));
    THandle& h = it->second;
    // Side, card and pair need no check here: they were taken from one of the cards' devices when
    // the handle was opened.
    reply.Payload = Apply(connection, &h, h.Input, h.Card, h.Pair, message.Message, message.Param,
                          message.Record)
                        .Encode();
    break;
  }
  case CmdPairMessage: {
    TPairRequest message;
    if (!TPairRequest::Decode(request.Payload, message))
      return Refuse(reply, StatusBadValue, what + ": not a pair side");
    if (!checkPair(message.Card, message.Pair, PairsPerCard))
      return Refuse(reply, StatusNoSuchCard, what + ": no such pair");
    reply.Payload = Apply(connection, nullptr, message.Input, message.Card, message.Pair,
                          message.Message, message.Value, {})
                        .Encode();
    break;
  }
  case CmdSetSignal: {
    TSignalRequest signal;
    if (!TSignalRequest::Decode(request.Payload, signal))
      return Refuse(reply, StatusBadValue, what + ": not a signal kind");
    if (!checkPair(signal.Card, signal.Channel, ChannelsPerCard))
      return Refuse(reply, StatusNoSuchCard, what + ": no such channel");
    if (Engine != nullptr)
      return Refuse(reply, StatusBadValue,
                    what + ": the cards play on JACK, where their signals come from the ports");
    if (signal.Level < 0 || signal.Level > MaxLevel)
      return Refuse(reply, StatusBadValue,
                    what + ": level " + std::to_string(signal.Level) + " out of range");
    // The channel counts over the whole card, not within a pair: pair 1 has entries 2 and 3 of
    // Signal and Playback.
    TCardMixer& mixer = Mixers[size_t(signal.Card)];
    (signal.Playback ? mixer.Playback : mixer.Signal)[size_t(signal.Channel)] = signal.Level;
    break;
  }
  case CmdRecordEvent: {
    TRecordEvent event;
    TRecordEvent::Decode(request.Payload, event);
    if (!checkPair(event.Card, event.Pair, PairsPerCard))
      return Refuse(reply, StatusNoSuchCard, what + ": no such pair");
    RecordEvent(event.Card, event.Pair, event.Bits);
    break;
  }
  }
  return reply;
}

// A rebuild makes a new string instead of writing over the old one, so whoever still holds the
// earlier text can finish with it unchanged.
std::shared_ptr<const std::string> TWaveSide::Dump() {
  if (KeptDump == nullptr || DumpVersion != Version) {
    KeptDump = std::make_shared<const std::string>(DumpJson());
    DumpVersion = Version;
  }
  return KeptDump;
}

// Card and pair must be in range, which both callers see to. Errors go into reply.Result, and the
// caller encodes the reply either way.
TWaveReply TWaveSide::Apply(uint64_t connection, THandle* handle, bool input, int card, int pair,
                            uint32_t message, uint32_t param,
                            const std::array<uint8_t, 14>& record) {
  TWaveReply reply;
  const TWaveMessageInfo* info = FindWaveMessage(message);
  bool registration = info != nullptr && (info->Param == TWaveParam::Register ||
                                          info->Param == TWaveParam::Unregister);
  // Turns down unknown numbers, messages for the other side of the pair, and registrations that
  // come without a handle, as there would be nothing to keep them on. The last test is also what
  // lets the notify case below use handle without looking for nullptr.
  if (info == nullptr || info->Input != input || (registration && handle == nullptr)) {
    reply.Result = MMSYSERR_NOTSUPPORTED;
    return reply;
  }
  TCardMixer& mixer = Mixers[size_t(card)];
  TInputPair& in = mixer.Inputs[size_t(pair)];
  TOutputPair& out = mixer.Outputs[size_t(pair)];
  auto answer = [&](uint32_t word) { PutUint32(reply.Data.data(), word); };
  // Two signed 32-bit words fill the 8 bytes of Data.
  auto answerLevels = [&](const TLevels& levels) {
    PutInt32(reply.Data.data(), levels[0]);
    PutInt32(reply.Data.data() + 4, levels[1]);
  };

  switch (message) {
  case WODM_GETVOLUME:
    answer(out.Volume);
    break;
  case WODM_SETVOLUME:
    SetOutputWord(card, pair, out.Volume, param, NOTIFY_VOLUME);
    break;
  case CTL_OUT_GET_MUTE:
    answer(out.Mute);
    break;
  case CTL_OUT_SET_MUTE:
    SetOutputWord(card, pair, out.Mute, param, NOTIFY_MUTE);
    break;
  case CTL_OUT_METER_ON:
  case CTL_OUT_METER_OFF:
    // Switching metering on while it is on already takes the engine's peaks as well, so the span
    // being measured starts over.
    out.Metering = message == CTL_OUT_METER_ON;
    if (out.Metering && Engine != nullptr)
      Engine->TakePeaks(card, false, pair); // the first read measures from here
    break;
  case CTL_OUT_GET_PEAKS:
    answerLevels(Peaks(card, false, pair));
    break;
  case CTL_OUT_GET_MONITOR:
    answer(out.Monitor);
    break;
  case CTL_OUT_SET_MONITOR: {
    // Source is the signed upper half of the word: 0x00010001 gives 1 and passes, 0x00020000 gives
    // 2 and 0xFFFE0000 gives -2, which are refused. Testing before the set keeps a refused word
    // out of the mixer and away from the registrations.
    int16_t source = MonitorWord::FromWord(param).Source;
    if (source < -1 || source > 1) {
      reply.Result = MMSYSERR_INVALPARAM;
      break;
    }
    SetOutputWord(card, pair, out.Monitor, param, NOTIFY_MONITOR);
    break;
  }
  case CTL_OUT_GET_DEVNODE:
    answer(uint32_t(mixer.DevNode));
    break;
  case CTL_IN_GET_GAIN:
    answer(in.Gain);
    break;
  case CTL_IN_SET_GAIN:
    // Stored without Notify, unlike the output words: input registrations are told about record
    // events, not about gain or mute.
    in.Gain = param;
    break;
  case CTL_IN_METER_ON:
  case CTL_IN_METER_OFF:
    in.Metering = message == CTL_IN_METER_ON;
    if (in.Metering && Engine != nullptr)
      Engine->TakePeaks(card, true, pair);
    break;
  case CTL_IN_GET_PEAKS:
    answerLevels(Peaks(card, true, pair));
    break;
  case CTL_IN_GET_MUTE:
    answer(in.Mute);
    break;
  case CTL_IN_SET_MUTE:
    in.Mute = param;
    break;
  case CTL_OUT_NOTIFY_ON:
  case CTL_IN_NOTIFY_ON: {
    // The address is what identifies the registration within its handle, for replacing it here and
    // removing it later.
    TRegistration r{param, NotifyRecord::Decode(record.data())};
    std::vector<TRegistration>& list = handle->Registrations;
    // A known address is replaced in place, so it keeps its turn in the order of events and needs
    // no room: with 16 registrations held it still succeeds, while a 17th address gets
    // MMSYSERR_NOMEM.
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const TRegistration& x) { return x.Address == param; });
    if (same != list.end())
      *same = r;
    else if (list.size() >= MaxRegistrations)
      reply.Result = MMSYSERR_NOMEM;
    else
      list.push_back(r);
    // A record registration learns the pair's state at once: the window
    // cannot know what the pair did before.
    if (reply.Result == MMSYSERR_NOERROR && input && (r.Record.EventMask & NOTIFY_RECORD) != 0)
      SendEvent(connection, EvtNotify,
                TNotifyEvent{r.Record.Window16, r.Record.Message,
                             RecordBits(in.Recording, in.Punching), r.Record.Param, false}
                    .Encode());
    break;
  }
  case CTL_OUT_NOTIFY_OFF:
  case CTL_IN_NOTIFY_OFF: {
    // Searches all handles this connection has on the same side of the pair, not just the one the
    // message came on, so an address registered on one handle can be removed through another. If
    // several hold the address, all of them lose it.
    size_t removed = 0;
    for (auto& [id, h] : Peers[connection].Handles)
      if (h.Input == input && h.Card == card && h.Pair == pair)
        removed += std::erase_if(h.Registrations,
                                 [&](const TRegistration& r) { return r.Address == param; });
    if (removed == 0)
      reply.Result = MMSYSERR_INVALPARAM;
    break;
  }
  }
  // Done once after the switch, for reads as well, so that a new case which changes a word cannot
  // forget to hand it on.
  if (Engine != nullptr)
    Engine->SetWords(card, mixer);
  return reply;
}

TLevels TWaveSide::Peaks(int card, bool input, int pair) {
  const TCardMixer& mixer = Mixers[size_t(card)];
  // The model's peaks are returned as they come; with an engine the metering flag is tested here.
  // Reading takes the engine's peaks, so clients that read the same meter share its spans, and a
  // meter that is off leaves them untouched.
  if (Engine == nullptr)
    return input ? mixer.InputPeaks(pair) : mixer.OutputPeaks(pair);
  bool metering =
      input ? mixer.Inputs[size_t(pair)].Metering : mixer.Outputs[size_t(pair)].Metering;
  return metering ? Engine->TakePeaks(card, input, pair) : TLevels{};
}

// Sends no events and does not reach the engine, so it belongs before UseEngine, which hands the
// words over. words must have an entry for each card.
void TWaveSide::RestoreWords(const TAllWords& words) {
  ++Version;
  for (size_t card = 0; card < Mixers.size(); ++card)
    KeptWords::CopyKept(words[card], Mixers[card]);
}

// The engine must not be null and is not owned: it has to live for as long as this object may use
// it.
void TWaveSide::UseEngine(TSoundEngine* engine) {
  ++Version;
  Engine = engine;
  // Starts from not recording, so a pair the engine already records yields a record event at the
  // first FollowEngine.
  EngineRecording.assign(Mixers.size(), {false, false});
  EngineOnServer = Engine->OnServer();
  for (int card = 0; card < Cards(); ++card)
    Engine->SetWords(card, Mixers[size_t(card)]);
}

// Works by polling: each call compares the engine's states with those of the call before. A
// recording that starts and ends between two calls therefore leaves no event.
void TWaveSide::FollowEngine() {
  if (bool onServer = Engine->OnServer(); onServer != EngineOnServer) {
    EngineOnServer = onServer;
    ++Version;
  }
  for (int card = 0; card < Cards(); ++card)
    for (int pair = 0; pair < PairsPerCard; ++pair) {
      bool recording = Engine->Recording(card, pair);
      // Compared with what the engine said last, not with the mixer's Recording flag, which a
      // client's record event can also set. Such an event thus stands until the engine's own state
      // changes.
      bool& seen = EngineRecording[size_t(card)][size_t(pair)];
      if (recording == seen)
        continue;
      seen = recording;
      ++Version;
      // RecordEvent sets both flags from the bits, so the punching state has to be passed along or
      // a recording that starts would clear it.
      bool punching = Mixers[size_t(card)].Inputs[size_t(pair)].Punching;
      RecordEvent(card, pair, RecordBits(recording, punching));
    }
}

// word refers into Mixers and is stored before anyone is told. The mask serves twice: it picks the
// registrations and is the wParam they receive.
void TWaveSide::SetOutputWord(int card, int pair, uint32_t& word, uint32_t value, uint16_t mask) {
  if (word == value)
    return;
  word = value;
  Notify(false, card, pair, mask, mask);
}

// With RECORD_IGNORE the pair's state stays as it is, yet the registrations still get the event.
// Unlike an output word, an event that repeats the current state is passed on too.
void TWaveSide::RecordEvent(int card, int pair, uint32_t bits) {
  if ((bits & RECORD_IGNORE) == 0) {
    TInputPair& in = Mixers[size_t(card)].Inputs[size_t(pair)];
    // Both flags are replaced: bits of 0 end recording and punching alike, and RECORD_PUNCHING
    // alone ends a recording.
    in.Recording = (bits & RECORD_RECORDING) != 0;
    in.Punching = (bits & RECORD_PUNCHING) != 0;
    if (Engine != nullptr)
      Engine->SetWords(card, Mixers[size_t(card)]);
  }
  Notify(true, card, pair, NOTIFY_RECORD, bits);
}

void TWaveSide::Notify(bool input, int card, int pair, uint16_t mask, uint32_t wParam) {
  // Goes by connection number, then handle number, then order of registration, with one frame per
  // matching registration. SendEvent runs in the middle of this walk, so it must not call back
  // into anything that adds or removes peers, handles or registrations.
  for (const auto& [connection, peer] : Peers)
    for (const auto& [id, h] : peer.Handles) {
      if (h.Input != input || h.Card != card || h.Pair != pair)
        continue;
      for (const TRegistration& r : h.Registrations)
        if ((r.Record.EventMask & mask) != 0)
          SendEvent(
              connection, EvtNotify,
              TNotifyEvent{r.Record.Window16, r.Record.Message, wParam, r.Record.Param, !input}
                  .Encode());
    }
}

// Cards and pairs count from 0 inside and are printed from 1; device ids and handle numbers are
// printed as clients use them.
std::string TWaveSide::DumpJson() const {
  auto registrations = [&](bool input, int card, int pair) {
    std::string out = "[";
    for (const auto& [connection, peer] : Peers)
      for (const auto& [id, h] : peer.Handles) {
        if (h.Input != input || h.Card != card || h.Pair != pair)
          continue;
        for (const TRegistration& r : h.Registrations) {
          // The text starts as "[", so a size above 1 means an entry is already there and a comma
          // is due.
          if (out.size() > 1)
            out += ", ";
          out += "{\"pid\": " + std::to_string(peer.Pid) + ", \"handle\": " + std::to_string(id) +
                 ", \"address\": " + std::to_string(r.Address) +
                 ", \"mask\": " + std::to_string(r.Record.EventMask) +
                 ", \"window\": " + std::to_string(r.Record.Window16) +
                 ", \"message\": " + std::to_string(r.Record.Message) +
                 ", \"param\": " + std::to_string(r.Record.Param) + "}";
        }
      }
    return out + "]";
  };

  // With an engine the signals are its own: the model's are left out.
  bool model = Engine == nullptr;
  std::string json =
      std::string("{\n  \"engine\": ") + (model ? "\"model\"" : "\"jack\"") + ",\n  ";
  if (!model)
    json += "\"jack\": {\"server\": " + (JackServer.empty() ? "null" : JsonString(JackServer)) +
            ", \"joined\": " + JsonBool(EngineOnServer) + "},\n  ";
  json += "\"cards\": [";
  for (int card = 0; card < Cards(); ++card) {
    const TCardMixer& m = Mixers[size_t(card)];
    json += std::string(card > 0 ? "," : "") + "\n    {\"card\": " + std::to_string(card + 1) +
            ", \"devnode\": " + std::to_string(m.DevNode) + ",\n     \"inputs\": [";
    for (int pair = 0; pair < PairsPerCard; ++pair) {
      const TInputPair& in = m.Inputs[size_t(pair)];
      json += std::string(pair > 0 ? "," : "") + "\n      {\"pair\": " + std::to_string(pair + 1) +
              ", \"channels\": " + Channels(card, pair) +
              (model ? ", \"signal\": " +
                           JsonLevels({m.Signal[size_t(2 * pair)], m.Signal[size_t(2 * pair + 1)]})
                     : "") +
              ", \"gain\": " + std::to_string(in.Gain) + ", \"mute\": " + std::to_string(in.Mute) +
              ", \"metering\": " + JsonBool(in.Metering) +
              ", \"recording\": " + JsonBool(in.Recording) +
              ", \"punching\": " + JsonBool(in.Punching) +
              (model ? ", \"levels\": " + JsonLevels(m.InputLevels(pair)) : "") +
              ", \"notifications\": " + registrations(true, card, pair) + "}";
    }
    json += "],\n     \"outputs\": [";
    for (int pair = 0; pair < PairsPerCard; ++pair) {
      const TOutputPair& out = m.Outputs[size_t(pair)];
      json += std::string(pair > 0 ? "," : "") + "\n      {\"pair\": " + std::to_string(pair + 1) +
              ", \"channels\": " + Channels(card, pair) +
              (model ? ", \"playback\": " + JsonLevels({m.Playback[size_t(2 * pair)],
                                                        m.Playback[size_t(2 * pair + 1)]})
                     : "") +
              ", \"volume\": " + std::to_string(out.Volume) +
              ", \"mute\": " + std::to_string(out.Mute) +
              ", \"monitor\": " + std::to_string(out.Monitor) +
              ", \"routed\": " + JsonBool(m.Routed(pair)) +
              ", \"metering\": " + JsonBool(out.Metering) +
              (model ? ", \"levels\": " + JsonLevels(m.OutputLevels(pair)) : "") +
              ", \"notifications\": " + registrations(false, card, pair) + "}";
    }
    json += "]}";
  }
  json += "\n  ],\n  \"devices\": {";
  // Inputs have to come first, as the heading of the outputs carries the comma between the two
  // lists.
  for (bool input : {true, false}) {
    const std::vector<TWaveDevice>& list = input ? Devices.Inputs : Devices.Outputs;
    json += std::string(input ? "\n    \"in\": [" : ",\n    \"out\": [");
    for (size_t i = 0; i < list.size(); ++i) {
      const TWaveDevice& d = list[i];
      json += std::string(i > 0 ? "," : "") + "\n      {\"id\": " + std::to_string(i) +
              ", \"mid\": " + std::to_string(d.Mid) + ", \"pid\": " + std::to_string(d.Pid) +
              ", \"name\": " + JsonString(d.Name);
      // Devices that are not the card's have no card or pair, so both fields are left out for
      // them.
      if (d.IsCards())
        json += ", \"card\": " + std::to_string(d.Card + 1) +
                ", \"pair\": " + std::to_string(d.Pair + 1);
      json += "}";
    }
    json += "]";
  }
  json += "\n  },\n  \"handles\": [";
  // One flag for both loops: the handles of all peers form a single list, and peers without
  // handles must not leave a comma behind.
  bool first = true;
  for (const auto& [connection, peer] : Peers)
    for (const auto& [id, h] : peer.Handles) {
      json += std::string(first ? "" : ",") + "\n    {\"pid\": " + std::to_string(peer.Pid) +
              ", \"handle\": " + std::to_string(id) + ", \"input\": " + JsonBool(h.Input) +
              ", \"device\": " + std::to_string(h.Device) +
              ", \"card\": " + std::to_string(h.Card + 1) +
              ", \"pair\": " + std::to_string(h.Pair + 1) +
              ", \"window\": " + std::to_string(h.Window) + "}";
      first = false;
    }
  json += "]\n}\n";
  return json;
}
