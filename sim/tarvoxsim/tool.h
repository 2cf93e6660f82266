// tarvoxsim's subcommands that act on the running card as another program
// would: set a pair's words and the signal levels, inject record events,
// ask the system to remove a card, dump the card state.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// A command line the subcommand cannot take.
class EToolUsage : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Exit codes besides 0 (done) and 2 (bad command line).
constexpr int ToolRefused = 1;  // the card refused, or answered outside the protocol
constexpr int ToolNoDaemon = 3; // no card daemon runs on the machine

// Whether the word names one of these subcommands.
bool IsCardTool(const std::string& command);
// Runs one (args[0] is its name) and returns the exit code; what it reports
// goes to stdout, errors to stderr. Throws EToolUsage for a bad command
// line.
int RunCardTool(const std::vector<std::string>& args);
