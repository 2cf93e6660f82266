// The driver module's link to the card daemon: one connection per process,
// opened when first needed and again once the daemon has gone, and a
// notification thread that takes the events the daemon sends between
// replies: notifications are posted to their windows, a card's query-remove
// is sent to every top-level window of the process on a thread of its own
// (the windows may take their time; the daemon goes on serving meanwhile)
// and their answers go back to the daemon.
//
// A call reads its own reply, and the events before and after it, on the
// calling thread; meanwhile the connection is taken out of the notification
// thread's watch, so that a reply does not wake that thread in vain.
//
// What the process holds with the daemon (its handles and registrations)
// is given to every new connection before anyone else uses it; while the
// process holds something and no daemon answers, the notification thread
// looks for one again at a calm pace, so that a daemon started anew is
// given it without waiting for the process's next call.
#pragma once

#include "platform/winmm/mmddk.h"
#include "sim/card/protocol.h"
#include "sim/card/wavewire.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

enum class TCallResult {
  Done,   // the reply is there
  Gone,   // the daemon has gone
  Failed, // the daemon did not answer in time, or outside the protocol
};

// One connection. Once it has failed it stays dead: what was opened on it
// goes with it.
class TCardConnection : public std::enable_shared_from_this<TCardConnection> {
public:
  // Connects, attaches and reads the device list; nullptr when no daemon
  // answers.
  static std::shared_ptr<TCardConnection> Open(const TDriverHost* host);
  TCardConnection(int fd, const TDriverHost* host);
  ~TCardConnection();
  TCardConnection(const TCardConnection&) = delete;
  TCardConnection& operator=(const TCardConnection&) = delete;

  bool Alive() const { return Live; }
  int Fd() const { return Socket; }
  // The devices the system lists; they cannot change while the daemon runs.
  const TDeviceList& Devices() const { return DeviceList; }

  // Sends one request and waits a short time for its reply; the events that
  // arrive meanwhile are handled on the way. A failure kills the connection.
  TCallResult Call(uint16_t command, const std::vector<uint8_t>& request,
                   CardProtocol::TFrame& reply);
  // Takes the events that have arrived, without waiting.
  void Drain();
  // Sees whether the daemon has hung up; false when the connection is dead.
  bool CheckAlive();
  // The epoll set of the notification thread that watches the connection
  // (one-shot, armed while no call runs), or -1; and the event it is woken
  // by when the connection dies.
  void SetWatch(int epoll, int wake);

private:
  // Asks every top-level window of the process whether the card may go,
  // and tells the daemon what they answered.
  void DeliverQueryRemove(TQueryRemoveEvent event);
  void SendEvent(uint16_t event, const std::vector<uint8_t>& payload);
  // The rest are called with Lock held.
  bool SendFrame(uint16_t command, const std::vector<uint8_t>& payload);
  void Arm(bool on);
  void HandleEvent(const CardProtocol::TFrame& frame);
  void Kill();

  std::mutex Lock;
  int Socket;
  std::atomic<bool> Live{true};
  int Epoll = -1;
  int Wake = -1;
  const TDriverHost* Host;
  CardProtocol::TFrameReader Reader{false};
  TDeviceList DeviceList;
};

// What the process holds with the daemon, as the link asks it.
struct TLinkHolder {
  // Whether it holds anything.
  std::function<bool()> Holds;
  // Gives it to a new connection.
  std::function<void(const std::shared_ptr<TCardConnection>& fresh)> HandOver;
};

class TCardLink {
public:
  // Starts the notification thread.
  TCardLink(const TDriverHost* host, TLinkHolder holder);
  ~TCardLink();
  TCardLink(const TCardLink&) = delete;
  TCardLink& operator=(const TCardLink&) = delete;

  // The live connection, opened anew when there is none; nullptr when no
  // daemon answers.
  std::shared_ptr<TCardConnection> Connection();
  // Ends the notification thread; later calls do nothing.
  void Stop();

private:
  void Run();
  // Whether the process holds something and no live connection is there
  // to hold it.
  bool Orphaned();

  const TDriverHost* Host;
  TLinkHolder Holder;
  std::mutex Lock;
  std::shared_ptr<TCardConnection> Current;
  int WakeFd;
  int Epoll;
  std::atomic<bool> Stopping{false};
  std::thread Thread;
};
