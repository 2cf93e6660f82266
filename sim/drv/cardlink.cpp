/*
 * Keeps one socket connection to the card daemon for the process, with replies read on the calling
 * thread and events taken either during a call or by a background epoll thread. TCardLink hands
 * out the current TCardConnection, replaces a dead one and lets the holder pass its state to the
 * new one. Calls and the background thread feed the same frame reader under the connection's Lock,
 * so bytes are parsed in the order they came. Where both locks are needed, the link's is taken
 * before the connection's.
 */
#include "sim/drv/cardlink.h"

#include "platform/win/unixline.h"
#include "platform/winmm/drvmsgs.h"
#include "sim/card/client.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

using namespace CardProtocol;

namespace {

// How long a call waits for the daemon's reply.
constexpr auto CallTimeout = std::chrono::seconds(2);

constexpr WPARAM DBT_DEVICEQUERYREMOVE = 0x8001;
constexpr DWORD DBT_DEVTYP_DEVNODE = 1;

// The device broadcast's header for a device node, as the windows get it.
struct DEV_BROADCAST_DEVNODE {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
  DWORD dbcd_devnode;
};
static_assert(sizeof(DEV_BROADCAST_DEVNODE) == 16);

// More top-level windows than this are not asked.
constexpr size_t MaxWindows = 256;

using TClock = std::chrono::steady_clock;

// How often the notification thread looks for a daemon while the process
// holds something and none answers.
constexpr int ReconnectMs = 200;

// How long stopping the link waits for the answers still on their way.
constexpr auto AnswerFlushTimeout = std::chrono::seconds(2);

// The query-remove answers still on their way to the daemon. A program
// that ends as soon as its windows have answered (as the manager does)
// stops the link at its exit, which waits for them: the answering threads
// are detached, and the end of the process would cut them off before they
// had sent what the windows said.
struct TAnswersInFlight {
  std::mutex Lock;
  std::condition_variable Done;
  int Count = 0;

  void Begin() {
    std::lock_guard<std::mutex> guard(Lock);
    ++Count;
  }
  void End() {
    std::lock_guard<std::mutex> guard(Lock);
    if (--Count == 0)
      Done.notify_all();
  }
  // Returns at once when nothing is in flight. Otherwise the End that brings Count to zero wakes
  // it, or it gives up after 2 seconds, so that a window that never answers cannot hold up the
  // exit for good.
  void WaitForAll() {
    std::unique_lock<std::mutex> lock(Lock);
    Done.wait_for(lock, AnswerFlushTimeout, [&] { return Count == 0; });
  }
};

// Kept for the process's life: the link may stop from a static destructor.
TAnswersInFlight& AnswersInFlight() {
  static TAnswersInFlight* answers = new TAnswersInFlight;
  return *answers;
}

int ConnectToDaemon() {
  std::string path = CardSocketPath();
  sockaddr_un addr;
  if (!UnixAddress(path, addr))
    return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  // Only whole seconds are passed on: a CallTimeout below one second would become 0 here, which
  // the socket options take as no timeout at all.
  timeval tv{std::chrono::duration_cast<std::chrono::seconds>(CallTimeout).count(), 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

} // namespace

// The connection must be owned by a shared_ptr before the first Call, since an event arriving
// during it may need shared_from_this. No watch is set yet, so Arm does nothing in these calls. On
// a failure the last reference goes and the destructor closes the socket.
std::shared_ptr<TCardConnection> TCardConnection::Open(const TDriverHost* host) {
  int fd = ConnectToDaemon();
  if (fd < 0)
    return nullptr;
  auto connection = std::make_shared<TCardConnection>(fd, host);
  TFrame reply;
  if (connection->Call(CmdAttach, {}, reply) != TCallResult::Done || reply.Status != StatusOk ||
      connection->Call(CmdDeviceList, {}, reply) != TCallResult::Done || reply.Status != StatusOk ||
      !TDeviceList::Decode(reply.Payload, connection->DeviceList))
    return nullptr;
  return connection;
}

TCardConnection::TCardConnection(int fd, const TDriverHost* host) : Socket(fd), Host(host) {}

TCardConnection::~TCardConnection() {
  close(Socket);
}

// The exchange lets only the first caller through. The socket is shut down but not closed: other
// threads may still use the descriptor, and its number must not be reused before the destructor
// runs. The write to Wake gets the notification thread out of an endless wait, so that it can look
// for a new daemon.
void TCardConnection::Kill() {
  if (!Live.exchange(false))
    return;
  shutdown(Socket, SHUT_RDWR);
  if (Wake >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(Wake, &one, sizeof one);
  }
}

bool TCardConnection::SendFrame(uint16_t command, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> bytes = EncodeFrame(command, StatusOk, payload);
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a hung-up daemon into an error return; without it SIGPIPE could end the
    // whole process. A short send is continued from where it stopped, while a timeout kills the
    // connection, as half a frame may already be out.
    ssize_t n = send(Socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      Kill();
      return false;
    }
    sent += size_t(n);
  }
  return true;
}

void TCardConnection::SetWatch(int epoll, int wake) {
  std::lock_guard<std::mutex> guard(Lock);
  Epoll = epoll;
  Wake = wake;
}

void TCardConnection::Arm(bool on) {
  if (Epoll < 0)
    return;
  // Off still one-shot: a hang-up is then reported once, not over and over.
  epoll_event event{};
  event.events = on ? EPOLLIN | EPOLLONESHOT : EPOLLONESHOT;
  event.data.fd = Socket;
  epoll_ctl(Epoll, EPOLL_CTL_MOD, Socket, &event);
}

// Lock is held from the request to its reply, so calls from several threads run one after another
// and a reply needs only its command to be matched. Done says that a reply came, not that the
// daemon agreed: the caller still has to look at reply.Status.
TCallResult TCardConnection::Call(uint16_t command, const std::vector<uint8_t>& request,
                                  TFrame& reply) {
  std::lock_guard<std::mutex> guard(Lock);
  if (!Live)
    return TCallResult::Gone;
  Arm(false);
  struct TRearm {
    TCardConnection& Connection;
    // Declared after the guard and so destroyed before it: the watch is armed again on every way
    // out while Lock is still held. A dead connection stays unarmed.
    ~TRearm() {
      if (Connection.Live)
        Connection.Arm(true);
    }
  } rearm{*this};
  if (!SendFrame(command, request))
    return TCallResult::Gone;
  TClock::time_point deadline = TClock::now() + CallTimeout;
  uint8_t chunk[4096];
  while (true) {
    TFrame frame;
    TFrameReader::TResult result;
    while ((result = Reader.Next(frame)) == TFrameReader::Complete) {
      if (IsEvent(frame.Command)) {
        HandleEvent(frame);
        continue;
      }
      if (frame.Command != command) {
        Kill();
        return TCallResult::Failed;
      }
      reply = std::move(frame);
      // What came after the reply is events; they are not to wait for
      // the next read.
      while ((result = Reader.Next(frame)) == TFrameReader::Complete && IsEvent(frame.Command))
        HandleEvent(frame);
      if (result != TFrameReader::NeedMore) {
        Kill();
        return TCallResult::Failed;
      }
      return TCallResult::Done;
    }
    if (result == TFrameReader::Malformed) {
      Kill();
      return TCallResult::Failed;
    }
    ssize_t n = recv(Socket, chunk, sizeof chunk, 0);
    if (n > 0) {
      Reader.Append({chunk, size_t(n)});
      // Incoming bytes do not extend the deadline, but it is checked only between reads. If an
      // event comes after 1.9 seconds and then nothing, the next recv waits its own 2 seconds and
      // the call fails at about 3.9.
      if (TClock::now() < deadline)
        continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    // Data without a full reply, or a receive timeout, counts as late and gives Failed once the
    // deadline has passed. An end of stream (n is 0) or any other error gives Gone at once.
    bool late = n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    if (!late || TClock::now() >= deadline) {
      Kill();
      return late ? TCallResult::Failed : TCallResult::Gone;
    }
  }
}

// Reads until the socket is empty and only then arms the one-shot watch again. An incomplete frame
// stays in Reader, where the next Drain or Call completes it.
void TCardConnection::Drain() {
  std::lock_guard<std::mutex> guard(Lock);
  uint8_t chunk[4096];
  while (Live) {
    ssize_t n = recv(Socket, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    if (n <= 0) {
      Kill();
      break;
    }
    Reader.Append({chunk, size_t(n)});
    TFrame frame;
    TFrameReader::TResult result;
    while ((result = Reader.Next(frame)) == TFrameReader::Complete && IsEvent(frame.Command))
      HandleEvent(frame);
    // Nothing but events comes while no call waits.
    if (result != TFrameReader::NeedMore)
      Kill();
  }
  if (Live)
    Arm(true);
}

// The poll neither waits nor consumes data, and needs no Lock; only the Kill takes it, and may
// therefore wait for a call running on another thread.
bool TCardConnection::CheckAlive() {
  pollfd fd{Socket, POLLRDHUP, 0};
  if (Live && poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
    std::lock_guard<std::mutex> guard(Lock);
    Kill();
  }
  return Live;
}

void TCardConnection::SendEvent(uint16_t event, const std::vector<uint8_t>& payload) {
  std::lock_guard<std::mutex> guard(Lock);
  if (Live)
    SendFrame(event, payload);
}

void TCardConnection::HandleEvent(const TFrame& frame) {
  if (Host == nullptr)
    return;
  if (frame.Command == EvtNotify) {
    TNotifyEvent event;
    // A record event's bits are the pair's state, which the latest says;
    // one to ignore says nothing.
    if (TNotifyEvent::Decode(frame.Payload, event))
      Host->PostNotification(HWND(event.Window), event.Message, WPARAM(event.WParam),
                             LPARAM(event.LParam), event.Change ? 0 : RECORD_IGNORE);
  } else if (frame.Command == EvtQueryRemove) {
    TQueryRemoveEvent event;
    if (!TQueryRemoveEvent::Decode(frame.Payload, event))
      return;
    // Counted here and not in the new thread, so that WaitForAll cannot see zero before that
    // thread has started. The shared_ptr given to the thread keeps the socket open until the
    // answer is sent.
    AnswersInFlight().Begin();
    try {
      std::thread(&TCardConnection::DeliverQueryRemove, shared_from_this(), event).detach();
    } catch (const std::system_error&) {
      AnswersInFlight().End();
      // No thread to ask the windows: the daemon takes the silence for an
      // answer when its time is up.
    }
  }
}

void TCardConnection::DeliverQueryRemove(TQueryRemoveEvent event) {
  struct TEnd {
    ~TEnd() { AnswersInFlight().End(); }
  } end;
  DEV_BROADCAST_DEVNODE header{sizeof(DEV_BROADCAST_DEVNODE), DBT_DEVTYP_DEVNODE, 0, event.DevNode};
  std::vector<HWND> windows(MaxWindows);
  // The min guards against a returned count larger than the buffer, which would otherwise add
  // empty handles to the list.
  windows.resize(std::min(Host->TopLevelWindows(windows.data(), windows.size()), MaxWindows));
  TQueryRemoveAnswer answer;
  answer.Id = event.Id;
  for (HWND window : windows) {
    LRESULT result = Host->SendMessage(window, WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE,
                                       reinterpret_cast<LPARAM>(&header));
    // Windows beyond MaxWindowAnswers are still asked, but their answers are not reported.
    if (answer.Windows.size() < MaxWindowAnswers)
      answer.Windows.push_back({uint32_t(window), int64_t(result)});
  }
  SendEvent(EvtQueryRemoveAnswer, answer.Encode());
}

TCardLink::TCardLink(const TDriverHost* host, TLinkHolder holder)
    : Host(host), Holder(std::move(holder)), WakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      Epoll(epoll_create1(EPOLL_CLOEXEC)) {
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.fd = WakeFd;
  if (WakeFd < 0 || Epoll < 0 || epoll_ctl(Epoll, EPOLL_CTL_ADD, WakeFd, &wake) != 0) {
    // The error takes errno before the closes below can change it.
    std::system_error error(errno, std::generic_category(), "the notification thread's fds");
    close(WakeFd);
    close(Epoll);
    throw error;
  }
  Thread = std::thread([this] { Run(); });
}

TCardLink::~TCardLink() {
  Stop();
  std::lock_guard<std::mutex> guard(Lock);
  // Callers and answering threads may keep the connection longer than the link lives. Without
  // this, its later Arm and Kill would use descriptor numbers that are closed or already belong to
  // something else.
  if (Current)
    Current->SetWatch(-1, -1);
  close(Epoll);
  close(WakeFd);
}

std::shared_ptr<TCardConnection> TCardLink::Connection() {
  std::lock_guard<std::mutex> guard(Lock);
  if (Current && Current->CheckAlive())
    return Current;
  // The old socket may stay open through other references, so it would not leave the epoll set by
  // itself. SetWatch comes first, so that the old connection no longer touches the set.
  if (Current) {
    Current->SetWatch(-1, -1);
    epoll_ctl(Epoll, EPOLL_CTL_DEL, Current->Fd(), nullptr);
  }
  Current = TCardConnection::Open(Host);
  if (Current) {
    Current->SetWatch(Epoll, WakeFd);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.fd = Current->Fd();
    epoll_ctl(Epoll, EPOLL_CTL_ADD, Current->Fd(), &event);
    // Runs with the link's Lock held, so other callers get the connection only after the
    // hand-over. HandOver must use the connection it is given: calling Connection() from it would
    // deadlock.
    if (Holder.HandOver)
      Holder.HandOver(Current);
  }
  return Current;
}

bool TCardLink::Orphaned() {
  // Holds is asked before Lock is taken, so this callback, unlike HandOver, does not run under the
  // link's lock.
  if (!Holder.Holds || !Holder.Holds())
    return false;
  std::lock_guard<std::mutex> guard(Lock);
  return !Current || !Current->Alive();
}

void TCardLink::Stop() {
  if (Stopping.exchange(true))
    return;
  // Stopping is set before this write, so the thread, once woken, finds it true and leaves its
  // loop.
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(WakeFd, &one, sizeof one);
  if (Thread.joinable())
    Thread.join();
  AnswersInFlight().WaitForAll();
}

void TCardLink::Run() {
  while (!Stopping) {
    if (Orphaned())
      Connection();
    epoll_event events[2];
    // Waits without limit while nothing is missing, and 200 ms at a time while the process is
    // orphaned, each round trying Connection() again. An interrupted wait gives -1, which skips
    // the loop below.
    int count = epoll_wait(Epoll, events, 2, Orphaned() ? ReconnectMs : -1);
    if (count < 0 && errno != EINTR)
      return;
    for (int i = 0; i < count; ++i) {
      if (events[i].data.fd == WakeFd) {
        uint64_t value;
        // Resets the eventfd's counter; left unread, it would make every following epoll_wait
        // return at once.
        [[maybe_unused]] ssize_t n = read(WakeFd, &value, sizeof value);
        continue;
      }
      std::shared_ptr<TCardConnection> connection;
      {
        // Lock covers only the copying of the pointer, so Drain does not hold up Connection(), and
        // the copy keeps the connection alive if it is replaced meanwhile. An event of a
        // connection already replaced matches nothing and is dropped.
        std::lock_guard<std::mutex> guard(Lock);
        if (Current && Current->Fd() == events[i].data.fd)
          connection = Current;
      }
      if (connection)
        connection->Drain();
    }
  }
}
