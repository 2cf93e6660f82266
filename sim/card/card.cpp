/*
 * Answers the configuration commands from a machine description and one configuration block held
 * in memory. The constructor sets that block from the description, then from the state file when
 * one exists. Answer checks the command and its size first; the commands that change the block
 * build a whole new one and pass it to Keep, which stores it and then adopts it.
 */
#include "sim/card/card.h"

#include "platform/registry/atomic_file.h"
#include "platform/win/machine.h"
#include "platform/win/wholefile.h"

#include <cerrno>
#include <cstring>

using namespace CardProtocol;

namespace {

// The on-the-fly buffer is a card record from word 18 on; of it the card
// takes the GigaSampler words, Kerning and Preload (record words 28 and 29).
constexpr size_t OnTheFlyFirstWord = 18;
// Record word 28 is word 28 - 18 = 10 of the buffer, at byte 40, and word 29 is word 11, at byte
// 44.
constexpr size_t OnTheFlyTakenWords[] = {28, 29};
// The buffer names no card; it goes to the first card's record.
constexpr size_t OnTheFlyCard = 0;

} // namespace

std::string CardStatePath() {
  return Machine::RootDir() + "/card-config.bin";
}

TCard::TCard(const TMachineDescription& machine, std::string statePath)
    : Description(machine), StatePath(std::move(statePath)), Block(machine.Config) {
  // Only a regular file is read: a FIFO or a device in its place must not
  // hold the card's start.
  std::string data;
  if (std::string problem = ReadWholeFile(StatePath, data, ConfigSize); !problem.empty()) {
    // errno as ReadWholeFile left it picks the case, so nothing that may change it can go in
    // between. With no file the description's block stays.
    if (errno == ENOENT)
      return;
    if (errno != 0)
      throw std::runtime_error(StatePath + ": " + problem);
    throw std::runtime_error(StatePath + " is not a configuration block (" + problem + ")");
  }
  if (data.size() != ConfigSize)
    throw std::runtime_error(StatePath + " is not a configuration block (" +
                             std::to_string(data.size()) + " bytes, not " +
                             std::to_string(ConfigSize) + ")");
  std::memcpy(Block.data(), data.data(), ConfigSize);
}

void TCard::Keep(const TConfigBlock& block) {
  // A throw here leaves Block as it was.
  WriteFileAtomically(StatePath, {reinterpret_cast<const char*>(block.data()), block.size()}, 0600);
  Block = block;
}

TFrame TCard::Answer(const TFrame& request) {
  ErrorText.clear();
  TFrame reply;
  reply.Command = request.Command;
  // IsConfigCommand is asked first, so a command of another kind is unknown here even if
  // FindCommand has it.
  const TCommandInfo* info =
      IsConfigCommand(request.Command) ? FindCommand(request.Command) : nullptr;
  if (info == nullptr) {
    ErrorText = "unknown command " + std::to_string(request.Command);
    reply.Status = StatusUnknownCommand;
    return reply;
  }
  // The cases below copy from fixed offsets and rely on this check for the length.
  if (request.Payload.size() != info->RequestSize) {
    ErrorText = std::string(info->Name) + " with " + std::to_string(request.Payload.size()) +
                " bytes, not " + std::to_string(info->RequestSize);
    reply.Status = StatusBadSize;
    return reply;
  }
  try {
    switch (request.Command) {
    case CmdGetStates:
      reply.Payload.resize(StatesSize);
      for (size_t i = 0; i < Description.States.size(); ++i)
        PutInt32(reply.Payload.data() + 4 * i, Description.States[i]);
      break;
    case CmdReconfigurable:
      reply.Payload.resize(4);
      PutInt32(reply.Payload.data(), int32_t(Description.Reconfigurable));
      break;
    case CmdGetConfig:
      reply.Payload.assign(Block.begin(), Block.end());
      break;
    case CmdSetConfig: {
      TConfigBlock block;
      std::memcpy(block.data(), request.Payload.data(), ConfigSize);
      Keep(block);
      break;
    }
    case CmdSetConfigOnTheFly: {
      // Starting from the current block keeps every other word of it; the rest of the buffer is
      // ignored.
      TConfigBlock block = Block;
      for (size_t word : OnTheFlyTakenWords)
        std::memcpy(block.data() + OnTheFlyCard * CardConfigSize + 4 * word,
                    request.Payload.data() + 4 * (word - OnTheFlyFirstWord), 4);
      Keep(block);
      break;
    }
    }
  } catch (const std::exception& e) {
    ErrorText = std::string(info->Name) + ": " + e.what();
    reply.Status = StatusFailed;
    reply.Payload.clear();
  }
  return reply;
}
