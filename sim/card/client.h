// The client side of the card daemon's socket, shared by the driver module
// and tarvoxsim's own subcommands.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// The card daemon's socket: "card.sock" in the machine's runtime folder.
std::string CardSocketPath();

// No card daemon listens on the machine: the card's driver is not loaded.
class ECardUnavailable : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The daemon could not be reached, or answered outside the protocol, or
// refused the request.
class ECardError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One connection to the card daemon, for requests and their replies; it
// receives no events.
class TCardClient {
public:
  // Connects; a call waits at most timeoutMs for the daemon. Throws
  // ECardUnavailable or ECardError.
  explicit TCardClient(int timeoutMs = 5000);
  ~TCardClient();
  TCardClient(const TCardClient&) = delete;
  TCardClient& operator=(const TCardClient&) = delete;

  // Sends one request and returns the reply's payload, which has the size the
  // command's reply must have (a reply in pieces put together). Throws
  // ECardError, also when the daemon is too busy to take the connection.
  std::vector<uint8_t> Call(uint16_t command, std::span<const uint8_t> request);

private:
  int Fd = -1;
};
