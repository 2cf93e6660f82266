// The card daemon's messages. They go to stderr: the terminal of
// "tarvoxsim run", the log file of a daemon started in the background. A
// client that floods the daemon with requests it refuses must not flood
// the log, so the messages are paced: a burst of them at once, then a few
// a second, and a note of how many were left out. A log file that grows
// beyond its bound is moved aside to "<file>.1" (replacing the one before)
// and begun anew.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class TCardLog {
public:
  using TClock = std::chrono::steady_clock;

  struct TLimits {
    double Burst = 100;           // messages written at once
    double PerSecond = 20;        // messages written each second after a burst
    size_t MaxFileSize = 1 << 20; // bytes of the log file before it is moved aside
  };

  TCardLog() : TCardLog(TLimits{}) {}
  explicit TCardLog(TLimits limits);

  // From now on stderr is the log file at path (opened for appending), which
  // is moved aside when it grows too large.
  void UseFile(const std::string& path);
  // Writes "tarvoxsim: <text>", or counts it as left out.
  void Write(const std::string& text, TClock::time_point now = TClock::now());
  // Writes the note of the messages left out, once the pace allows it.
  void Catch(TClock::time_point now = TClock::now());

private:
  bool Take(TClock::time_point now);
  void Put(const std::string& line);

  TLimits Limits;
  double Tokens;
  TClock::time_point Last;
  size_t LeftOut = 0;
  std::string FilePath;
};
