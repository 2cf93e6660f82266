// A fresh simulated machine for an integration test, and the means to run
// the project's programs on it.
//
//   TSandbox box;                        // new TARVOX_ROOT under /tmp
//   box.WriteMachine("states = 1 1 -25 0 0\n");
//   ASSERT_EQ(box.Install().ExitCode, 0);
//   ASSERT_EQ(box.Start().ExitCode, 0);  // the card daemon, in the background
//   TRunResult r = box.Run("tarvox95", {}, {{"TARVOX_ANSWERS", "ok"}});
//   EXPECT_THAT(box.TraceLines(), ...);
//
// The constructor points TARVOX_ROOT at a new folder, sets TARVOX_DESKTOP to
// headless and TARVOX_TRACE to "<root>/trace.log", in this process, so its
// programs and what the test itself calls (the 16-bit heap) share the
// machine. The destructor stops a daemon that Start() started, removes the
// folder and puts the environment back. One sandbox at a time per process.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

struct TRunResult {
  // The exit code; 128 + the signal's number when a signal ended the program.
  int ExitCode = -1;
  std::string Out;
  std::string Err;
  // The time bound ran out and the program was killed.
  bool TimedOut = false;
};

// Variables set for one program on top of the sandbox's environment.
using TEnvironment = std::vector<std::pair<std::string, std::string>>;

constexpr std::chrono::milliseconds DefaultRunTimeout{10000};

// Whether a process has ended: it is gone, or a zombie not reaped yet (as
// the card daemon is until the system reaps it).
bool ProcessEnded(pid_t pid);

// A program started in the background; killed and reaped when it goes.
class TBackground {
public:
  TBackground(pid_t pid, std::string outPath, std::string errPath);
  ~TBackground();
  TBackground(const TBackground&) = delete;
  TBackground& operator=(const TBackground&) = delete;

  pid_t Pid() const { return ProcessId; }
  // Sends a signal; false when the program has already ended.
  bool Signal(int signal);
  // Waits for the end (killing the program when the time runs out) and gives
  // its exit code and output.
  TRunResult Wait(std::chrono::milliseconds timeout = DefaultRunTimeout);

private:
  pid_t ProcessId;
  bool Ended = false;
  std::string OutPath;
  std::string ErrPath;
};

class TSandbox {
public:
  TSandbox();
  ~TSandbox();
  TSandbox(const TSandbox&) = delete;
  TSandbox& operator=(const TSandbox&) = delete;

  // The folder of the built programs.
  static std::string BinDir();

  const std::string& Root() const { return RootPath; }
  // A path under the root.
  std::string Path(std::string_view relative) const;
  // Writes a file under the root, making its folders.
  void WriteFile(std::string_view relative, std::string_view content) const;
  // The content of a file under the root; empty when it cannot be read.
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

  // Writes the machine description that Start() hands to the daemon
  // ("<root>/machine.txt") and returns its path.
  std::string WriteMachine(std::string_view description);

  // tarvoxsim install, start (with the machine written last, else the
  // default machine) and stop.
  TRunResult Install();
  TRunResult Start();
  TRunResult Stop();

  // Runs a program of the bin folder (or one named by an absolute path) with
  // its arguments and extra environment, and waits for it.
  TRunResult Run(const std::string& program, const std::vector<std::string>& args = {},
                 const TEnvironment& env = {},
                 std::chrono::milliseconds timeout = DefaultRunTimeout) const;
  // Starts a program in the background; its output is kept in files under
  // the root until Wait() reads it.
  std::unique_ptr<TBackground> Spawn(const std::string& program,
                                     const std::vector<std::string>& args = {},
                                     const TEnvironment& env = {}) const;

  // The lines written to the trace so far.
  std::vector<std::string> TraceLines() const;

private:
  std::string RootPath;
  std::string MachinePath;
  bool Started = false;
  mutable int Spawned = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> SavedEnvironment;
};
