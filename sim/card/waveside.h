// The cards' wave side as the daemon serves it: the device list, control
// handles of the attached processes, the driver messages on them and on the
// pairs directly (another program), the notification registrations, and
// the events they lead to.
//
// A registration belongs to the handle it was made on and goes with it. It
// is told about every change of its pair, whoever made it: an output pair's
// registrations with their mask's bit of the change (NOTIFY_VOLUME,
// NOTIFY_MUTE, NOTIFY_MONITOR; wParam the bit), an input pair's with any bit
// of NOTIFY_RECORD of every record event (wParam the event's bits), and of
// the pair's state as a record event at once when it is made. A set that
// leaves the value as it was is no change.
//
// The cards' words are kept here, whatever makes the sound. Without an
// engine the signal model plays the cards: the meters read its levels. With
// one (UseEngine), every change of a card's words is handed to it, the meters
// read its peaks, and the record states it sees become record events
// (FollowEngine), as "tarvoxsim event" makes them.
//
// A connection holds at most MaxHandles handles (an open beyond is refused
// with StatusNoRoom) and a handle at most MaxRegistrations registrations (a
// registration beyond is answered MMSYSERR_NOMEM, as the driver answers
// when its table is full), so the state a client can build stays bounded.
#pragma once

#include "sim/card/description.h"
#include "sim/card/engine.h"
#include "sim/card/keptwords.h"
#include "sim/card/mixer.h"
#include "sim/card/protocol.h"
#include "sim/card/wavemsg.h"
#include "sim/card/wavewire.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TWaveSide {
public:
  static constexpr size_t MaxHandles = 128;
  static constexpr size_t MaxRegistrations = 16;

  // Queues an event frame for a connection.
  using TSendEvent =
      std::function<void(uint64_t connection, uint16_t event, const std::vector<uint8_t>& payload)>;

  TWaveSide(const TMachineDescription& machine, TSendEvent sendEvent);

  void Connect(uint64_t connection, uint32_t pid);
  // Drops the connection's handles and registrations.
  void Disconnect(uint64_t connection);
  // The attached connections, in the order they connected.
  std::vector<uint64_t> Attached() const;
  uint32_t Pid(uint64_t connection) const;

  // Answers a request from CmdAttach to CmdRecordEvent, CmdRemoveCard aside
  // (the daemon broadcasts it). A request it cannot take gets a reply with a
  // status and no payload; LastError() then says why.
  CardProtocol::TFrame Answer(uint64_t connection, const CardProtocol::TFrame& request);
  const std::string& LastError() const { return ErrorText; }

  // The cards' kept words (gains, volumes, mutes, monitor words) from now
  // on, as a card starts with them.
  void RestoreWords(const TAllWords& words);

  // From now on the engine makes the sound; it gets every card's words now.
  void UseEngine(TSoundEngine* engine);
  // Turns the record states the engine sees change into record events: the
  // input pair records while the engine says so, and punches in as before.
  // Off its server the engine sees no pair record.
  void FollowEngine();

  int Cards() const { return int(Mixers.size()); }
  const TCardMixer& Mixer(int card) const { return Mixers[size_t(card)]; }

  // The whole state as JSON text: cards, devices, handles, registrations.
  std::string DumpJson() const;
  // The same, kept while the state stays as it is, so that clients that ask
  // meanwhile share one text.
  std::shared_ptr<const std::string> Dump();

private:
  struct TRegistration {
    uint32_t Address;
    NotifyRecord Record;
  };
  struct THandle {
    bool Input;
    uint32_t Device;
    int Card;
    int Pair;
    uint32_t Window;
    // In the order they were made.
    std::vector<TRegistration> Registrations;
  };
  struct TPeer {
    uint32_t Pid = 0;
    bool IsAttached = false;
    std::map<uint32_t, THandle> Handles;
  };

  CardProtocol::TFrame Refuse(CardProtocol::TFrame reply, CardProtocol::TStatus status,
                              const std::string& why);
  // Carries out one driver message on a pair; handle is the handle it came
  // on, nullptr for another program's request.
  TWaveReply Apply(uint64_t connection, THandle* handle, bool input, int card, int pair,
                   uint32_t message, uint32_t param, const std::array<uint8_t, 14>& record);
  void SetOutputWord(int card, int pair, uint32_t& word, uint32_t value, uint16_t mask);
  void Notify(bool input, int card, int pair, uint16_t mask, uint32_t wParam);
  // What a pair's meter reads: the model's levels or the engine's peaks
  // while metering is on, 0 while it is off.
  TLevels Peaks(int card, bool input, int pair);
  void RecordEvent(int card, int pair, uint32_t bits);

  std::vector<TCardMixer> Mixers;
  TSoundEngine* Engine = nullptr;
  // The JACK server the engine's cards join, for the dump; empty for the
  // default one.
  std::string JackServer;
  // The record state the engine saw last, per card and input pair, and
  // whether it was on its server.
  std::vector<std::array<bool, 2>> EngineRecording;
  bool EngineOnServer = false;
  TDeviceList Devices;
  TSendEvent SendEvent;
  std::map<uint64_t, TPeer> Peers;
  std::string ErrorText;
  // Counts the requests that may have changed the state; the kept dump is
  // of the state at DumpVersion.
  uint64_t Version = 0;
  uint64_t DumpVersion = 0;
  std::shared_ptr<const std::string> KeptDump;
};
