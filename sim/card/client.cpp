/*
 * Connects to the card daemon's Unix socket and exchanges one request for one reply at a time. The
 * constructor makes the connection or throws, and the destructor closes it. Call sends the whole
 * frame, then feeds what it receives to a frame reader until the last frame of the reply is in,
 * checking each frame before its payload joins the answer.
 */
#include "sim/card/client.h"

#include "platform/win/machine.h"
#include "platform/win/unixline.h"
#include "sim/card/protocol.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

using namespace CardProtocol;

std::string CardSocketPath() {
  return Machine::RuntimeDir() + "/card.sock";
}

TCardClient::TCardClient(int timeoutMs) {
  std::string path = CardSocketPath();
  sockaddr_un addr;
  if (!UnixAddress(path, addr))
    throw ECardError("the card's socket path is too long: " + path);

  Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0)
    throw ECardError(std::string("cannot make a socket: ") + std::strerror(errno));
  // 1500 ms becomes 1 s and 500000 us. The limit holds for each send or recv by itself, and zero
  // means no limit.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  int rc;
  do {
    rc = connect(Fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // close may change errno, so it is saved first. The destructor does not run when a constructor
    // throws, so the socket is closed here.
    int error = errno;
    close(Fd);
    Fd = -1;
    if (error == ENOENT || error == ECONNREFUSED)
      throw ECardUnavailable("no card daemon runs on this machine");
    throw ECardError("cannot reach the card daemon at " + path + ": " + std::strerror(error));
  }
}

TCardClient::~TCardClient() {
  if (Fd >= 0)
    close(Fd);
}

namespace {

// The most a reply in pieces may add up to.
constexpr size_t MaxReplyInPieces = 256u << 20;

} // namespace

std::vector<uint8_t> TCardClient::Call(uint16_t command, std::span<const uint8_t> request) {
  const TCommandInfo* info = FindCommand(command);
  if (info == nullptr || request.size() != info->RequestSize)
    throw ECardError("not a valid card request");
  std::vector<uint8_t> out = EncodeFrame(command, StatusOk, request);
  size_t sent = 0;
  std::string sendError;
  while (sent < out.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error rather than a SIGPIPE that could end
    // the process.
    ssize_t n = send(Fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      // A daemon that turned the connection away has said why before it
      // closed; that is read below.
      sendError = std::string("cannot send to the card daemon: ") + std::strerror(errno);
      break;
    }
    sent += size_t(n);
  }

  std::string what = std::string("the card daemon's answer to ") + info->Name;
  TFrameReader reader(false);
  std::vector<uint8_t> answer;
  std::vector<uint8_t> chunk(info->ReplyInPieces ? 65536 : 1024);
  while (true) {
    TFrame reply;
    TFrameReader::TResult result;
    // One recv may bring part of a frame or several; the reader is drained before more is read.
    while ((result = reader.Next(reply)) == TFrameReader::NeedMore) {
      ssize_t n = recv(Fd, chunk.data(), chunk.size(), 0);
      if (n < 0 && errno == EINTR)
        continue;
      // After a failed send, the end of the stream says less than the send error, so that one is
      // told.
      if (!sendError.empty() && n <= 0)
        throw ECardError(sendError);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        throw ECardError("the card daemon did not answer in time");
      if (n < 0)
        throw ECardError(std::string("cannot read from the card daemon: ") + std::strerror(errno));
      if (n == 0)
        throw ECardError("the card daemon closed the connection");
      reader.Append({chunk.data(), size_t(n)});
    }
    if (result == TFrameReader::Malformed)
      throw ECardError(what + " is malformed: " + reader.Error());
    // The busy frame carries command 0, as it answers no request, so it is tested before the
    // command is compared.
    if (reply.Command == 0 && reply.Status == StatusBusy)
      throw ECardError(std::string("the card daemon is busy: ") + StatusText(StatusBusy) +
                       "; try again later");
    if (!sendError.empty())
      throw ECardError(sendError);
    if (reply.Command != command)
      throw ECardError(what + " names command " + std::to_string(reply.Command));
    // StatusMore counts as a piece only for a command with replies in pieces; elsewhere it falls
    // to the refusal below.
    bool piece = info->ReplyInPieces && reply.Status == StatusMore;
    if (reply.Status != StatusOk && !piece)
      throw ECardError(std::string("the card refused ") + info->Name + ": " +
                       StatusText(reply.Status));
    if (!info->ReplySizeFits(reply.Payload.size()))
      throw ECardError(what + " has " + std::to_string(reply.Payload.size()) + " bytes, not " +
                       (info->VariableReply ? "up to " : "") + std::to_string(info->ReplySize));
    // Tested before the insert, so that answer never exceeds 256 * 1048576 = 268435456 bytes
    // however many pieces come.
    if (answer.size() + reply.Payload.size() > MaxReplyInPieces)
      throw ECardError(what + " is larger than " + std::to_string(MaxReplyInPieces) + " bytes");
    answer.insert(answer.end(), reply.Payload.begin(), reply.Payload.end());
    if (!piece)
      break;
  }
  // The reader ends with this call and takes its unread bytes along, so the next call would start
  // in the middle of the stream.
  if (reader.Pending() != 0)
    throw ECardError(what + " is followed by bytes nobody asked for");
  return answer;
}
