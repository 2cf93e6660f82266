#include "sim/card/daemon.h"

#include "platform/win/files.h"
#include "platform/win/machine.h"
#include "sim/card/card.h"
#include "sim/card/cardlog.h"
#include "sim/card/client.h"
#include "sim/card/engine.h"
#include "sim/card/keptwords.h"
#include "sim/card/protocol.h"
#include "sim/card/soleserver.h"
#include "sim/card/waveside.h"
#include "sim/card/wavewire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace CardProtocol;

namespace {

// More connections than this at once are told that the daemon is busy and
// closed as they come.
constexpr size_t MaxConnections = 256;
// A connection's requests are answered only while less than this of its
// output waits to be taken; a client that does not read slows only itself.
constexpr size_t MaxPendingOutput = 64 * 1024;
// A connection is read only while less than one largest frame of it waits
// to be answered.
constexpr size_t MaxPendingInput = HeaderSize + MaxPayload;
// Requests answered for one connection in one turn of the loop, so that
// every connection is served in turn however much one of them sends.
constexpr int RequestsPerTurn = 16;
// Connections taken on in one turn of the loop.
constexpr int AcceptsPerTurn = 64;
// A process that does not take its events while they pile up beyond this is
// dropped.
constexpr size_t MaxQueuedEvents = 256 * 1024;
// How long a card removal waits for the processes' windows to answer.
constexpr auto RemovalTimeout = std::chrono::seconds(30);
// How often the daemon looks at what a sound engine reports: the record
// states it sees, and whether it is on its server.
constexpr int EngineFollowMs = 10;
// How long the daemon waits at its end for the engine to leave its sound
// server, and for the kept words to be written.
constexpr auto EngineCloseTimeout = std::chrono::seconds(2);
constexpr auto KeptWordsTimeout = std::chrono::seconds(2);

using TClock = std::chrono::steady_clock;

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

TCardLog DaemonLog;

void Log(const std::string& text) {
  DaemonLog.Write(text);
}

class TCardDaemon {
public:
  explicit TCardDaemon(const TMachineDescription& machine) : Description(machine) {}
  ~TCardDaemon();

  // Takes the machine: the lock, the kept configuration and words, the
  // socket. Throws std::runtime_error.
  void Open();
  // Writes to the log what the start has to say.
  void Announce();
  // Serves until a stop signal arrives.
  void Serve();
  // Keeps the words, stops listening and leaves the sound server; false
  // when the server did not let the cards go in time, and the process must
  // end without waiting for the engine's thread.
  bool Close();

private:
  struct TConnection {
    uint64_t Id = 0;
    uint32_t Pid = 0;
    int Fd = -1;
    TFrameReader Reader{true};
    // The frames to send: Out from OutStart on.
    std::vector<uint8_t> Out;
    size_t OutStart = 0;
    // A dump on its way out: the text, and how much of it is queued.
    std::shared_ptr<const std::string> Dump;
    size_t DumpQueued = 0;
    // Waits for the answers to its card removal: not answered meanwhile, so
    // that its replies stay in order.
    bool Paused = false;
    // The peer has sent all it will send; what it asked is still answered.
    bool PeerDone = false;
    // The peer has hung up: what it sent is still taken, but nothing is
    // sent to it any more.
    bool PeerGone = false;
    bool Closing = false;

    size_t PendingOutput() const { return Out.size() - OutStart; }
    // Whether the next request may be answered now.
    bool MayAnswer() const {
      return !Paused && !Closing && Dump == nullptr && PendingOutput() < MaxPendingOutput;
    }
    // Whether there is work for it that does not wait for its socket.
    bool HasWork() const {
      return (Dump != nullptr && PendingOutput() < MaxPendingOutput) ||
             (MayAnswer() && Reader.Ready());
    }
  };
  // A card removal on its way through the attached processes.
  struct TRemoval {
    uint32_t Id;
    uint64_t Requester;
    std::vector<uint64_t> Asked; // in the order they attached
    std::vector<uint64_t> Waiting;
    std::map<uint64_t, std::vector<TRemovalAnswer>> Answers;
    TClock::time_point Deadline;
  };

  void Accept();
  // Tells a connection beyond the most that the daemon is busy, and closes it.
  void RefuseBusy(int fd, pid_t pid);
  // Reads what has arrived, as far as there is room; false when the
  // connection is to be closed.
  bool Receive(TConnection& c);
  // Answers requests received, up to the connection's share of a turn.
  void AnswerRequests(TConnection& c);
  void Answer(TConnection& c, const TFrame& request);
  // Queues the next pieces of a dump, as far as there is room.
  void QueueDump(TConnection& c);
  bool Flush(TConnection& c);
  TConnection* Find(uint64_t id);
  void Queue(TConnection& c, uint16_t command, uint16_t status,
             const std::vector<uint8_t>& payload);
  void QueueEvent(uint64_t id, uint16_t event, const std::vector<uint8_t>& payload);

  void StartRemoval(TConnection& c, const TFrame& request);
  void TakeRemovalAnswer(TConnection& c, const TFrame& frame);
  // Replies to each removal's requester once nobody is waited for, or the
  // time is up.
  void FinishRemovals();
  void ForgetConnection(TConnection& c);
  // Notes the words as they are now, and writes them when it is time.
  void KeepWords(bool now = false);
  int PollTimeout() const;

  TMachineDescription Description;
  std::unique_ptr<TCard> Card;
  std::unique_ptr<TKeptWords> Kept;
  // The words as they were kept: a card the machine does not have keeps
  // its own.
  TAllWords KeptAtStart{};
  std::unique_ptr<TWaveSide> Wave;
  // Goes before the wave side, which holds it.
  std::unique_ptr<TSoundEngine> Engine;
  std::vector<TRemoval> Removals;
  uint64_t NextConnection = 1;
  uint32_t NextRemoval = 1;
  // The driver's module, held in use while the card runs.
  std::unique_ptr<TFileInUse> Module;
  std::vector<std::unique_ptr<TConnection>> Connections;
  // Declared last, so that the lock goes last: whoever waits for it finds
  // the daemon off its socket and its sound server.
  TSoleServer Server;
};

TCardDaemon::~TCardDaemon() {
  for (auto& c : Connections)
    close(c->Fd);
  Server.StopListening();
  Engine.reset();
}

void TCardDaemon::Open() {
  // From here on a stop signal only ends the loop, which cleans up.
  Server.WatchSignals({SIGTERM, SIGINT, SIGHUP});
  Server.Lock(CardPidPath(), "a card daemon");

  Module = std::make_unique<TFileInUse>(Machine::SystemDir() + "/tarvox.DRV");
  Card = std::make_unique<TCard>(Description, CardStatePath());
  Kept = std::make_unique<TKeptWords>(CardWordsPath());
  KeptAtStart = Kept->Load();
  Wave = std::make_unique<TWaveSide>(
      Description, [this](uint64_t id, uint16_t event, const std::vector<uint8_t>& payload) {
        QueueEvent(id, event, payload);
      });
  Wave->RestoreWords(KeptAtStart);
  if (Description.Engine == TCardEngine::Jack) {
    try {
      Engine = OpenJackEngine(Description, Card->Config(), KeptAtStart);
    } catch (const std::exception&) {
      // Said now, to whoever started the card, or not at all.
      Announce();
      throw;
    }
    Wave->UseEngine(Engine.get());
  }

  Server.Listen(CardSocketPath(), SOMAXCONN);
  Server.WritePid();
}

void TCardDaemon::Announce() {
  if (!Kept->Notice().empty())
    Log(Kept->Notice());
}

bool TCardDaemon::Close() {
  KeepWords(true);
  if (!Kept->WaitWritten(KeptWordsTimeout))
    Log("the mixer words could not be written within " + std::to_string(KeptWordsTimeout.count()) +
        " s");
  else if (std::string error = Kept->Write(); !error.empty())
    Log(error);
  for (auto& c : Connections)
    close(c->Fd);
  Connections.clear();
  Server.StopListening();
  if (Engine == nullptr || Engine->Close(EngineCloseTimeout))
    return true;
  Log("the sound server did not let the cards go within " +
      std::to_string(EngineCloseTimeout.count()) + " s; the daemon ends without waiting for it");
  return false;
}

void TCardDaemon::KeepWords(bool now) {
  TAllWords words = KeptAtStart;
  for (int card = 0; card < Wave->Cards(); ++card)
    words[size_t(card)] = Wave->Mixer(card);
  TClock::time_point at = TClock::now();
  Kept->Note(words, at);
  if (std::string error = Kept->Write(at, now); !error.empty())
    Log(error);
}

void TCardDaemon::Accept() {
  for (int taken = 0; taken < AcceptsPerTurn; ++taken) {
    int fd = accept4(Server.ListenFd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR)
        continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED)
        Log(std::string("accept failed: ") + std::strerror(errno));
      return;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
      Log(std::string("cannot identify a peer: ") + std::strerror(errno));
      close(fd);
      continue;
    }
    if (peer.uid != geteuid()) {
      Log("refused pid " + std::to_string(peer.pid) + " of uid " + std::to_string(peer.uid));
      close(fd);
      continue;
    }
    if (Connections.size() >= MaxConnections) {
      RefuseBusy(fd, peer.pid);
      continue;
    }
    auto c = std::make_unique<TConnection>();
    c->Id = NextConnection++;
    c->Pid = uint32_t(peer.pid);
    c->Fd = fd;
    Wave->Connect(c->Id, c->Pid);
    Connections.push_back(std::move(c));
  }
}

void TCardDaemon::RefuseBusy(int fd, pid_t pid) {
  Log("too many connections; refused pid " + std::to_string(pid));
  // A fresh socket has room for one small frame.
  std::vector<uint8_t> busy = EncodeFrame(0, StatusBusy, {});
  ssize_t sent = send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)sent;
  close(fd);
}

TCardDaemon::TConnection* TCardDaemon::Find(uint64_t id) {
  for (auto& c : Connections)
    if (c->Id == id && !c->Closing)
      return c.get();
  return nullptr;
}

void TCardDaemon::Queue(TConnection& c, uint16_t command, uint16_t status,
                        const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> bytes = EncodeFrame(command, status, payload);
  c.Out.insert(c.Out.end(), bytes.begin(), bytes.end());
}

void TCardDaemon::QueueEvent(uint64_t id, uint16_t event, const std::vector<uint8_t>& payload) {
  TConnection* c = Find(id);
  if (c == nullptr)
    return;
  if (c->PendingOutput() > MaxQueuedEvents) {
    Log("dropped pid " + std::to_string(c->Pid) + ": it does not take its events");
    c->Closing = true;
    return;
  }
  Queue(*c, event, StatusOk, payload);
}

void TCardDaemon::Answer(TConnection& c, const TFrame& request) {
  if (IsEvent(request.Command)) {
    if (request.Command == EvtQueryRemoveAnswer)
      TakeRemovalAnswer(c, request);
    else
      Log("ignored event " + std::to_string(request.Command) + " from pid " +
          std::to_string(c.Pid));
    return;
  }
  if (request.Command == CmdRemoveCard) {
    StartRemoval(c, request);
    return;
  }
  if (request.Command == CmdDump) {
    if (!request.Payload.empty()) {
      Log("refused a request: dump with " + std::to_string(request.Payload.size()) + " bytes");
      Queue(c, request.Command, StatusBadSize, {});
      return;
    }
    c.Dump = Wave->Dump();
    c.DumpQueued = 0;
    QueueDump(c);
    return;
  }
  bool config = IsConfigCommand(request.Command);
  TFrame reply = config ? Card->Answer(request) : Wave->Answer(c.Id, request);
  if (reply.Status != StatusOk)
    Log("refused a request: " + (config ? Card->LastError() : Wave->LastError()));
  else if (request.Command == CmdSetConfig && Engine != nullptr)
    Engine->SetConfig(Card->Config());
  Queue(c, reply.Command, reply.Status, reply.Payload);
}

void TCardDaemon::AnswerRequests(TConnection& c) {
  TFrame request;
  for (int answered = 0; answered < RequestsPerTurn && c.MayAnswer(); ++answered) {
    TFrameReader::TResult result = c.Reader.Next(request);
    if (result == TFrameReader::NeedMore)
      return;
    if (result == TFrameReader::Malformed) {
      Log("dropped a connection: " + c.Reader.Error());
      c.Closing = true;
      return;
    }
    Answer(c, request);
  }
}

void TCardDaemon::QueueDump(TConnection& c) {
  const std::string& text = *c.Dump;
  while (c.Dump != nullptr && c.PendingOutput() < MaxPendingOutput) {
    size_t piece = std::min<size_t>(MaxPayload, text.size() - c.DumpQueued);
    bool last = c.DumpQueued + piece == text.size();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data()) + c.DumpQueued;
    std::vector<uint8_t> frame = EncodeFrame(CmdDump, last ? StatusOk : StatusMore, {bytes, piece});
    c.Out.insert(c.Out.end(), frame.begin(), frame.end());
    c.DumpQueued += piece;
    if (last)
      c.Dump.reset();
  }
}

void TCardDaemon::StartRemoval(TConnection& c, const TFrame& request) {
  if (request.Payload.size() != RemoveRequestSize) {
    Log("refused a request: remove with " + std::to_string(request.Payload.size()) + " bytes");
    Queue(c, request.Command, StatusBadSize, {});
    return;
  }
  uint32_t card = GetUint32(request.Payload.data());
  if (card >= uint32_t(Wave->Cards())) {
    Log("refused a request: remove: no card " + std::to_string(card + 1));
    Queue(c, request.Command, StatusNoSuchCard, {});
    return;
  }
  TRemoval removal{NextRemoval++, c.Id, Wave->Attached(), {}, {}, TClock::now() + RemovalTimeout};
  std::erase(removal.Asked, c.Id);
  removal.Waiting = removal.Asked;
  std::vector<uint8_t> event =
      TQueryRemoveEvent{removal.Id, uint32_t(Wave->Mixer(int(card)).DevNode)}.Encode();
  for (uint64_t id : removal.Asked)
    QueueEvent(id, EvtQueryRemove, event);
  c.Paused = true;
  Removals.push_back(std::move(removal));
  FinishRemovals();
}

void TCardDaemon::TakeRemovalAnswer(TConnection& c, const TFrame& frame) {
  TQueryRemoveAnswer answer;
  if (!TQueryRemoveAnswer::Decode(frame.Payload, answer)) {
    Log("ignored a malformed query-remove answer from pid " + std::to_string(c.Pid));
    return;
  }
  for (TRemoval& removal : Removals) {
    if (removal.Id != answer.Id || std::erase(removal.Waiting, c.Id) == 0)
      continue;
    std::vector<TRemovalAnswer>& answers = removal.Answers[c.Id];
    for (const auto& window : answer.Windows)
      answers.push_back({c.Pid, window.Window, TRemovalAnswer::Answered, window.Answer});
    if (answer.Windows.empty())
      answers.push_back({c.Pid, 0, TRemovalAnswer::NoWindow, 0});
  }
  FinishRemovals();
}

void TCardDaemon::FinishRemovals() {
  TClock::time_point now = TClock::now();
  std::erase_if(Removals, [&](TRemoval& removal) {
    TConnection* requester = Find(removal.Requester);
    if (requester == nullptr)
      return true;
    if (!removal.Waiting.empty() && now < removal.Deadline)
      return false;
    for (uint64_t id : removal.Waiting)
      removal.Answers[id].push_back({Wave->Pid(id), 0, TRemovalAnswer::Silent, 0});
    TRemovalReply reply;
    for (uint64_t id : removal.Asked)
      for (const TRemovalAnswer& a : removal.Answers[id])
        reply.Answers.push_back(a);
    Queue(*requester, CmdRemoveCard, StatusOk, reply.Encode());
    requester->Paused = false;
    return true;
  });
}

void TCardDaemon::ForgetConnection(TConnection& c) {
  for (TRemoval& removal : Removals)
    if (std::erase(removal.Waiting, c.Id) != 0)
      removal.Answers[c.Id].push_back({c.Pid, 0, TRemovalAnswer::Silent, 0});
  Wave->Disconnect(c.Id);
}

int TCardDaemon::PollTimeout() const {
  for (const auto& c : Connections)
    if (c->HasWork())
      return 0;
  std::optional<TClock::time_point> first = Kept->Due();
  for (const TRemoval& removal : Removals)
    first = std::min(first.value_or(removal.Deadline), removal.Deadline);
  int timeout = -1;
  if (first) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*first - TClock::now());
    timeout = int(std::max<int64_t>(0, left.count() + 1));
  }
  if (Engine != nullptr)
    timeout = timeout < 0 ? EngineFollowMs : std::min(timeout, EngineFollowMs);
  return timeout;
}

bool TCardDaemon::Receive(TConnection& c) {
  uint8_t chunk[8192];
  size_t room = MaxPendingInput - std::min(MaxPendingInput, c.Reader.Pending());
  if (room == 0 || c.PeerDone)
    return true;
  ssize_t n;
  do
    n = recv(c.Fd, chunk, std::min(room, sizeof chunk), 0);
  while (n < 0 && errno == EINTR);
  if (n < 0)
    return errno == EAGAIN || errno == EWOULDBLOCK;
  if (n == 0)
    c.PeerDone = true;
  else
    c.Reader.Append({chunk, size_t(n)});
  return true;
}

bool TCardDaemon::Flush(TConnection& c) {
  while (c.PendingOutput() > 0) {
    ssize_t n =
        send(c.Fd, c.Out.data() + c.OutStart, c.PendingOutput(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK;
    c.OutStart += size_t(n);
  }
  // All sent: the buffer starts over, and a large one gives its memory back.
  c.Out.clear();
  c.OutStart = 0;
  if (c.Out.capacity() > 2 * MaxPendingOutput)
    c.Out.shrink_to_fit();
  return true;
}

void TCardDaemon::Serve() {
  std::vector<pollfd> fds;
  while (true) {
    fds.clear();
    fds.push_back({Server.SignalFd(), POLLIN, 0});
    fds.push_back({Server.ListenFd(), POLLIN, 0});
    for (auto& c : Connections) {
      short events = 0;
      if (!c->PeerDone && c->Reader.Pending() < MaxPendingInput)
        events |= POLLIN;
      if (c->PendingOutput() > 0)
        events |= POLLOUT;
      fds.push_back({c->Fd, events, 0});
    }
    if (poll(fds.data(), fds.size(), PollTimeout()) < 0) {
      if (errno == EINTR)
        continue;
      throw SystemError("poll failed");
    }
    if (fds[0].revents != 0) {
      signalfd_siginfo info{};
      if (read(Server.SignalFd(), &info, sizeof info) == ssize_t(sizeof info)) {
        Log(std::string("stopped by ") + strsignal(int(info.ssi_signo)));
        return;
      }
    }
    // Each connection in turn: read what came, answer its share, send what
    // it can take. Connections first, so that the indices of fds still
    // match. A connection that goes is forgotten only after all were
    // served, since serving one may queue frames for others.
    size_t polled = fds.size() - 2;
    for (size_t i = 0; i < polled; ++i) {
      TConnection& c = *Connections[i];
      if (c.Closing)
        continue;
      short revents = fds[i + 2].revents;
      if (revents & (POLLHUP | POLLERR))
        c.PeerGone = true;
      if ((revents & (POLLIN | POLLHUP | POLLERR)) && !Receive(c))
        c.Closing = true;
      if (c.Closing)
        continue;
      if (c.Dump != nullptr)
        QueueDump(c);
      AnswerRequests(c);
      if (c.PeerGone) {
        c.Out.clear();
        c.OutStart = 0;
        c.Dump.reset();
        // Gone once what it sent is taken (a removal it waits for is not
        // waited for any more).
        if (c.Paused || (c.PeerDone && !c.Reader.Ready()))
          c.Closing = true;
        continue;
      }
      if (c.PendingOutput() > 0 && !Flush(c))
        c.Closing = true;
      // A peer that has stopped sending goes once it has all it asked for.
      if (c.PeerDone && c.PendingOutput() == 0 && c.Dump == nullptr && !c.Paused &&
          !c.Reader.Ready())
        c.Closing = true;
    }
    for (auto& c : Connections)
      if (c->Closing)
        ForgetConnection(*c);
    std::erase_if(Connections, [](const std::unique_ptr<TConnection>& c) {
      if (c->Closing)
        close(c->Fd);
      return c->Closing;
    });
    FinishRemovals();
    KeepWords();
    if (Engine != nullptr) {
      for (const std::string& message : Engine->TakeMessages())
        Log(message);
      Wave->FollowEngine();
    }
    if (fds[1].revents & POLLIN)
      Accept();
    DaemonLog.Catch();
  }
}

} // namespace

std::string CardPidPath() {
  return Machine::RuntimeDir() + "/card.pid";
}

std::string CardLogPath() {
  return Machine::RuntimeDir() + "/card.log";
}

int RunCardDaemon(const TMachineDescription& machine, int readyFd) {
  bool leftBehind = false;
  try {
    TCardDaemon daemon(machine);
    daemon.Open();
    if (readyFd >= 0) {
      DaemonLog.UseFile(CardLogPath());
      char ready = 1;
      if (write(readyFd, &ready, 1) != 1)
        Log(std::string("cannot report readiness: ") + std::strerror(errno));
      close(readyFd);
    }
    daemon.Announce();
    daemon.Serve();
    leftBehind = !daemon.Close();
  } catch (const std::exception& e) {
    Log(e.what());
    return 1;
  }
  if (leftBehind) {
    // The engine's thread still waits for the server: nothing of the
    // process's own end may run beside it.
    std::fflush(nullptr);
    _exit(0);
  }
  return 0;
}
