/*
 * Runs the wow16poke program as a child process and checks its exit code and the bytes it leaves
 * in the heap. The child inherits TARVOX_ROOT through environ, so it opens the same heap file as
 * the test. Each test allocates a block first, which takes slot 0 of the empty heap.
 */
#include "platform/win/test_machine.h"
#include "platform/win/wow32.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using TWow16PokeTest = TFreshMachine;

// Runs wow16poke with the given arguments, its error output silenced, and
// returns its exit code.
int RunPoke(std::vector<std::string> args) {
  std::vector<char*> argv = {const_cast<char*>(WOW16POKE_PATH)};
  // args is a copy owned by this function, so the pointers stay valid until the child is started.
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int error = posix_spawn(&pid, WOW16POKE_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Exit codes run from 0 to 255, so -1 for a failed start or a death by signal matches no
  // expected code.
  if (error != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(TWow16PokeTest, WritesOneAtTheAddressGiven) {
  DWORD vp = WOWGlobalAllocLock16(GMEM_ZEROINIT, 12, nullptr);
  // Slot 0 has the selector (0x12 << 3) | 7 = 0x97, which the literal addresses in these tests
  // rely on.
  ASSERT_EQ(vp, 0x00970000u);
  EXPECT_EQ(RunPoke({"$00970008"}), 0);
  EXPECT_EQ(RunPoke({"$009f0000"}), 2) << "a free slot";
  const auto* words = static_cast<const uint32_t*>(WOWGetVDMPointer(vp, 12, TRUE));
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  // Offset 8 is the third 32-bit word; the two before it must stay untouched.
  EXPECT_EQ(words[2], 1u);
}

TEST_F(TWow16PokeTest, RefusesABadArgument) {
  ASSERT_NE(WOWGlobalAllocLock16(GMEM_ZEROINIT, 12, nullptr), 0u);
  // In the last case offset 10 leaves only 2 of the block's 12 bytes, too few for the value.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"00970000"},
      {"$0097000"},
      {"$009700000"},
      {"$0097000G"},
      {"#00970000"},
      {"$00970000", "$00970004"},
      {"$0097000A"}, // the four bytes run past the block's end
  };
  for (const auto& args : cases)
    EXPECT_EQ(RunPoke(args), 2) << (args.empty() ? "(none)" : args[0]);
  const auto* bytes = static_cast<const BYTE*>(WOWGetVDMPointer(0x00970000, 12, TRUE));
  EXPECT_TRUE(std::all_of(bytes, bytes + 12, [](BYTE b) { return b == 0; }));
}

} // namespace
