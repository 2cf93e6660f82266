// tarvoxsim: the simulated card of the machine and the tools around it.

#include "platform/win/machine.h"
#include "sim/card/daemon.h"
#include "sim/card/description.h"
#include "sim/tarvoxsim/control.h"
#include "sim/tarvoxsim/install.h"
#include "sim/tarvoxsim/session.h"
#include "sim/tarvoxsim/tool.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Keep this in step with main's dispatch and results: UsageError gives the 2, and the exceptions
// caught in main give 2 for a bad tool command line and 1 otherwise.
constexpr const char* Usage =
    "usage: tarvoxsim run [MACHINE]    run the card daemon in the foreground\n"
    "       tarvoxsim start [MACHINE]  start the card daemon in the background\n"
    "       tarvoxsim stop             stop the card daemon\n"
    "       tarvoxsim install          lay a driver installation into the machine\n"
    "       tarvoxsim session [MACHINE]  run the machine's session: the card, if its\n"
    "                                  driver is installed, and the programs of the\n"
    "                                  registry's Run key, until it is shut down;\n"
    "                                  a machine that is not there is laid first\n"
    "\n"
    "As another program, on the running card (cards, pairs and channels count from 1):\n"
    "       tarvoxsim gain CARD PAIR WORD          set an input pair's gain word\n"
    "       tarvoxsim volume CARD PAIR WORD        set an output pair's volume word\n"
    "       tarvoxsim mute in|out CARD PAIR WORD   set a pair's mute word\n"
    "       tarvoxsim monitor CARD PAIR WORD       set an output pair's monitor word\n"
    "       tarvoxsim signal CARD CHANNEL LEVEL    set an input channel's signal (0-32767)\n"
    "       tarvoxsim playback CARD CHANNEL LEVEL  set an output channel's playback signal\n"
    "       tarvoxsim event CARD PAIR BITS         a record event on an input pair\n"
    "       tarvoxsim remove CARD                  ask the processes to let the card go\n"
    "       tarvoxsim dump                         the card state as JSON\n"
    "\n"
    "MACHINE is a machine description file (see sim/README.md); without it the\n"
    "machine has two cards, all in order. The machine's root is TARVOX_ROOT.\n"
    "Words and bits are decimal or hexadecimal with 0x. Exit codes: 0 done, 1 failed\n"
    "or refused, 2 bad command line, 3 no card daemon running.\n";

// Returns the exit code so that callers can end with it in one statement. Without a reason only
// the usage text is printed.
int UsageError(const std::string& what = "") {
  if (!what.empty())
    std::fprintf(stderr, "tarvoxsim: %s\n", what.c_str());
  std::fputs(Usage, stderr);
  return 2;
}

// The folder this program was started from.
std::string OwnFolder() {
  // readlink does not terminate what it writes, so the string is built from the returned length. A
  // program at /opt/sim/tarvoxsim gives "/opt/sim"; if the link cannot be read, the current folder
  // is used.
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0)
    return ".";
  std::string full(path, size_t(n));
  return full.substr(0, full.find_last_of('/'));
}

} // namespace

// Dispatches on the first argument. Card tools go first, then the commands with an optional
// machine file, then those without arguments; a command that matches none of them falls through to
// the usage error at the end. Failures thrown anywhere below are turned into exit codes here.
int main(int argc, char** argv) {
  if (argc < 2)
    return UsageError();
  std::string command = argv[1];
  try {
    // Tested before any argument count, because the tools take differing numbers of arguments.
    // They get the list from the command's name on, without the program's name.
    if (IsCardTool(command))
      return RunCardTool(std::vector<std::string>(argv + 1, argv + argc));
    if (command == "run" || command == "start") {
      if (argc > 3)
        return UsageError();
      TMachineDescription machine =
          argc == 3 ? LoadMachineDescription(argv[2]) : TMachineDescription();
      // The -1 stands where StartCardDaemon hands over its ready pipe: in the foreground no parent
      // waits for a ready byte. Here the daemon's result becomes the exit code directly.
      return command == "run" ? RunCardDaemon(machine, -1) : StartCardDaemon(machine);
    }
    if (command == "session") {
      if (argc > 3)
        return UsageError();
      // The session is given the file's name, not the loaded description; an empty name means that
      // no file was given.
      std::string machineFile = argc == 3 ? argv[2] : "";
      if (!machineFile.empty())
        LoadMachineDescription(machineFile); // a bad description stops it now, not at each start
      // The first start of a machine that is not there lays it, with the
      // driver installed, as the machine is sold.
      if (!std::filesystem::exists(Machine::RootDir())) {
        std::printf("session: lays the machine at %s\n", Machine::RootDir().c_str());
        // Flushed so that the line shows before the installation starts, even when stdout is a
        // pipe or a file and therefore fully buffered.
        std::fflush(stdout);
        // The driver module and the manager are expected beside this program, whatever the current
        // folder is. If the installation throws, the session is not started.
        InstallDriver(OwnFolder() + "/tarvox.DRV", OwnFolder() + "/tarvox95");
      }
      return RunSession(machineFile);
    }
    // From here on the commands take no arguments, so "stop x" is refused before anything is
    // stopped.
    if (argc != 2)
      return UsageError();
    if (command == "stop")
      return StopCardDaemon();
    if (command == "install") {
      InstallDriver(OwnFolder() + "/tarvox.DRV", OwnFolder() + "/tarvox95");
      return 0;
    }
  } catch (const EToolUsage& e) {
    // The two specific handlers must stay ahead of the std::exception one, since handlers are
    // tried in order. A misused tool thus ends with 2 and the usage text, whereas a bad
    // description ends with 1 and its message without the program's name in front.
    return UsageError(e.what());
  } catch (const EDescriptionError& e) {
    // "<file>:<line>: <what>", as compilers write it.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvoxsim: %s\n", e.what());
    return 1;
  }
  return UsageError();
}
