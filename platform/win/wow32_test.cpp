/*
 * Exercises the 16-bit heap through its calls for allocating, for turning an address into a
 * pointer and for freeing, first within one process and then shared. An address holds a selector
 * in its high word and an offset in its low word; slot n has the selector ((0x12 + n) << 3) | 7,
 * so slot 0 gives 0x0097. The tests count on an empty heap at their start, since they name exact
 * addresses and fill exact numbers of slots. Sharing is tried from a forked process, from a
 * started program and from a second copy of the heap code loaded beside the first.
 */
#include "platform/win/wow32.h"

#include "platform/win/kernel.h"
#include "platform/win/machine.h"
#include "platform/win/shellexec.h"
#include "platform/win/test_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TWow32Test = TFreshMachine;

// The number of blocks that fill the heap. The last slot, 1023, has the selector ((0x12 + 1023) <<
// 3) | 7 = 0x208F.
constexpr int SlotCount = 1024;

DWORD Alloc(DWORD size) {
  return WOWGlobalAllocLock16(GMEM_FIXED | GMEM_ZEROINIT, size, nullptr);
}

// The pointer is not checked here, so vp must have 4 bytes left in a live block. The copy by
// memcpy asks for no alignment.
uint32_t ReadWord(DWORD vp) {
  uint32_t value;
  std::memcpy(&value, WOWGetVDMPointer(vp, 4, TRUE), 4);
  return value;
}

TEST_F(TWow32Test, SelectorsHaveTheShapeOf16BitSelectors) {
  HMEM16 handle = 0;
  DWORD first = WOWGlobalAllocLock16(GMEM_FIXED | GMEM_ZEROINIT, 4, &handle);
  EXPECT_EQ(first, 0x00970000u);
  EXPECT_EQ(handle, 0x0097);
  std::set<DWORD> seen = {first};
  for (int i = 1; i < 16; ++i) {
    DWORD vp = Alloc(4);
    // The mask covers the offset and the low three bits of the selector: a block starts at offset
    // 0 and its selector ends in binary 111, as 0x0097 and 0x009F do.
    EXPECT_EQ(vp & 0x0007FFFF, 0x00070000u) << std::hex << vp;
    EXPECT_TRUE(seen.insert(vp).second) << std::hex << vp;
  }
  EXPECT_EQ(WOWHandle16(0x12345678, WOW_TYPE_HWND), 0x5678);
}

TEST_F(TWow32Test, SizesRunFromOneByteTo64KiB) {
  EXPECT_EQ(Alloc(0), 0u);
  EXPECT_EQ(Alloc(0x10001), 0u);
  // A size so near the top would wrap round to a small one if anything were added to it before the
  // check.
  EXPECT_EQ(Alloc(0xFFFFFFFF), 0u);
  EXPECT_NE(Alloc(1), 0u);
  // 64 KiB is the most that a 16-bit offset, 0 to 0xFFFF, can reach.
  DWORD big = Alloc(0x10000);
  ASSERT_NE(big, 0u);
  EXPECT_NE(WOWGetVDMPointer(big, 0x10000, TRUE), nullptr);
}

TEST_F(TWow32Test, BlocksStartZeroFilledWhateverTheSlotHeldBefore) {
  // The second round leaves out GMEM_ZEROINIT: the block must be zero even when the caller does
  // not ask for it.
  for (WORD flags : {GMEM_ZEROINIT, GMEM_FIXED}) {
    DWORD vp = Alloc(0x10000);
    std::memset(WOWGetVDMPointer(vp, 0x10000, TRUE), 0xAB, 0x10000);
    ASSERT_TRUE(WOWGlobalUnlockFree16(vp));
    DWORD again = WOWGlobalAllocLock16(flags, 0x10000, nullptr);
    ASSERT_EQ(again, vp) << "the freed slot is used again";
    const auto* bytes = static_cast<const BYTE*>(WOWGetVDMPointer(again, 0x10000, TRUE));
    EXPECT_TRUE(std::all_of(bytes, bytes + 0x10000, [](BYTE b) { return b == 0; }));
    WOWGlobalUnlockFree16(again);
  }
}

TEST_F(TWow32Test, PointersStayInsideTheirBlock) {
  DWORD vp = Alloc(16);
  DWORD unused = 0x009F0000; // the slot after the first, never allocated
  auto* start = static_cast<BYTE*>(WOWGetVDMPointer(vp, 16, TRUE));
  ASSERT_NE(start, nullptr);
  struct TCase {
    DWORD Address;
    DWORD Bytes;
    BYTE* Expected;
  };
  // The offset and the byte count must fit the block together: at vp + 8 of 16 bytes, 8 more fit
  // and 9 do not. The end itself, vp + 16, is refused even for 0 bytes. The selector past the last
  // slot works out as 0x2097.
  const TCase cases[] = {
      {vp, 1, start},
      {vp + 15, 1, start + 15},
      {vp + 8, 8, start + 8},
      {vp, 17, nullptr},
      {vp + 8, 9, nullptr},
      {vp + 16, 0, nullptr},
      {vp + 0xFFFF, 1, nullptr},
      {vp, 0xFFFFFFFF, nullptr},
      {unused, 1, nullptr},
      {0x00900000, 1, nullptr},                                 // low bits not set
      {0x008F0000, 1, nullptr},                                 // below the first selector
      {DWORD(((0x12 + SlotCount) << 3) | 7) << 16, 1, nullptr}, // past the last slot
      {0, 1, nullptr},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(WOWGetVDMPointer(c.Address, c.Bytes, TRUE), c.Expected)
        << std::hex << c.Address << " " << c.Bytes;
    EXPECT_EQ(WOWGetVDMPointerFix(c.Address, c.Bytes, TRUE), c.Expected) << std::hex << c.Address;
    WOWGetVDMPointerUnfix(c.Address);
  }
  EXPECT_EQ(WOWGetVDMPointer(vp, 4, FALSE), nullptr) << "there is no real mode";
}

TEST_F(TWow32Test, FreeTakesOnlyTheAddressOfALiveBlock) {
  DWORD vp = Alloc(8);
  // The refused calls must leave the block alive, or the free of vp further down would fail.
  EXPECT_FALSE(WOWGlobalUnlockFree16(vp + 4)) << "not the block's own address";
  EXPECT_FALSE(WOWGlobalUnlockFree16(0x009F0000)) << "a free slot";
  EXPECT_FALSE(WOWGlobalUnlockFree16(0x00900000)) << "not a heap selector";
  ASSERT_TRUE(WOWGlobalUnlockFree16(vp));
  EXPECT_EQ(WOWGetVDMPointer(vp, 1, TRUE), nullptr);
  EXPECT_FALSE(WOWGlobalUnlockFree16(vp)) << "freed twice";
}

// A process of the test that allocates blocks as soon as it is made (while
// this one may allocate too), reports their addresses and ends when told
// to. It is forked before any other thread runs, so it inherits no lock.
class TOtherProcess {
public:
  // One pipe carries the addresses up, the other holds the child until the parent lets go. If a
  // pipe cannot be made, Pid stays 0 and Blocks() returns an empty list, which the tests notice by
  // its size.
  explicit TOtherProcess(int blocks) : Count(blocks) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0)
      return;
    Pid = fork();
    if (Pid == 0) {
      // The child must drop its own copy of the write end of down, or its last read would never
      // see the end of the pipe.
      close(up[0]);
      close(down[1]);
      for (int i = 0; i < blocks; ++i) {
        DWORD vp = Alloc(64);
        // The 0xFF bytes let a later test see that a block taken back from this process is zeroed
        // again.
        if (vp != 0)
          std::memset(WOWGetVDMPointer(vp, 64, TRUE), 0xFF, 64);
        if (write(up[1], &vp, sizeof vp) != sizeof vp)
          _exit(1);
      }
      // Waits until the parent closes its end, when read returns 0. _exit leaves without running
      // the exit handlers and static destructors inherited from the test program.
      char end;
      _exit(read(down[0], &end, 1) < 0 ? 1 : 0);
    }
    // With the parent's copy of the write end closed, Blocks() meets the end of the pipe instead
    // of hanging when the child ends early.
    close(up[1]);
    close(down[0]);
    Reports = up[0];
    Release = down[1];
  }
  ~TOtherProcess() { End(); }

  // The addresses of the blocks, once the process has allocated them all.
  std::vector<DWORD> Blocks() {
    std::vector<DWORD> blocks;
    DWORD vp = 0;
    while (int(blocks.size()) < Count && read(Reports, &vp, sizeof vp) == sizeof vp)
      blocks.push_back(vp);
    return blocks;
  }

  // Ends the process and waits until it is gone.
  void End() {
    // Pid is 0 after the first call, so the destructor may follow an explicit End() without
    // closing the pipes twice.
    if (Pid <= 0)
      return;
    close(Reports);
    close(Release);
    // Reaping matters to the caller: after this the child no longer exists, not even as a zombie,
    // so its blocks have no living owner.
    waitpid(Pid, nullptr, 0);
    Pid = 0;
  }

private:
  int Count;
  pid_t Pid = 0;
  int Reports = -1;
  int Release = -1;
};

TEST_F(TWow32Test, AFullHeapTakesBackTheBlocksOfEndedProcessesOnly) {
  // 1022 blocks here and 2 in the other process fill all 1024 slots.
  for (int i = 0; i < SlotCount - 2; ++i)
    ASSERT_NE(Alloc(4), 0u) << i;
  TOtherProcess other(2);
  std::vector<DWORD> theirs = other.Blocks();
  ASSERT_EQ(theirs.size(), 2u);
  ASSERT_NE(theirs[1], 0u);

  EXPECT_EQ(Alloc(4), 0u) << "the other process still runs";
  other.End();
  DWORD reclaimed = Alloc(64);
  EXPECT_NE(std::find(theirs.begin(), theirs.end(), reclaimed), theirs.end());
  const auto* bytes = static_cast<const BYTE*>(WOWGetVDMPointer(reclaimed, 64, TRUE));
  EXPECT_TRUE(std::all_of(bytes, bytes + 64, [](BYTE b) { return b == 0; }));
  // This takes the second block of the ended process; with it the heap is full again, now from
  // this process alone.
  EXPECT_NE(Alloc(4), 0u);
  EXPECT_EQ(Alloc(4), 0u) << "every block belongs to a live process";
}

TEST_F(TWow32Test, ProcessesAllocatingAtOnceNeverShareABlock) {
  ASSERT_NE(Alloc(4), 0u); // maps the heap before the fork, so both share one open file
  // With the block above, 1 + 500 + 500 = 1001 blocks are wanted, which fit in 1024 slots, so no
  // call has a reason to fail.
  TOtherProcess other(500);
  std::set<DWORD> all;
  for (int i = 0; i < 500; ++i)
    all.insert(Alloc(4));
  std::vector<DWORD> theirs = other.Blocks();
  all.insert(theirs.begin(), theirs.end());
  EXPECT_EQ(all.count(0), 0u);
  // A block given out twice would collapse into one entry of the set and leave fewer than 1000.
  EXPECT_EQ(all.size(), 1000u);
}

TEST_F(TWow32Test, ASecondProcessWritesIntoTheBlock) {
  DWORD vp = Alloc(8);
  char address[16];
  // For a block at 0x00970000 the argument is "$00970004": the program is pointed at the second
  // word, so the first can show that nothing beside it was written.
  std::snprintf(address, sizeof address, "$%08X", unsigned(vp + 4));
  // ShellExecuteA reports success by a value above 32.
  ASSERT_GT(DWORD(ShellExecuteA(HWND(0), nullptr, "wow16poke.exe", address, "", SW_SHOWDEFAULT)),
            32u);
  // The program runs on its own, so its write is awaited, for 10000 sleeps at most.
  for (int waited = 0; ReadWord(vp + 4) == 0 && waited < 10000; ++waited)
    Sleep(1);
  EXPECT_EQ(ReadWord(vp + 4), 1u);
  EXPECT_EQ(ReadWord(vp), 0u);
}

TEST_F(TWow32Test, AnUnusableHeapFailsEveryCall) {
  struct TCase {
    const char* What;
    void (*Make)(const std::string& root);
  };
  const TCase cases[] = {
      {"a runtime folder open to others",
       [](const std::string& root) { mkdir((root + "/run").c_str(), 0755); }},
      {"a short heap file",
       [](const std::string&) { std::ofstream(Machine::RuntimeDir() + "/heap16") << "garbage"; }},
      {"a heap file with a foreign header",
       [](const std::string&) {
         // The file is stretched to 0x10000 bytes and 1024 blocks of 0x10000 after them, so that
         // its header, not its size, is what the heap has to refuse.
         std::string path = Machine::RuntimeDir() + "/heap16";
         std::ofstream(path) << "not a heap";
         std::filesystem::resize_file(path, 0x10000 + 1024 * 0x10000);
       }},
  };
  for (const TCase& c : cases) {
    std::filesystem::remove_all(Root + "/run");
    c.Make(Root);
    // Lets go of the heap this process has open, so that the next call has to open the one just
    // prepared.
    Heap16::Close();
    EXPECT_EQ(Alloc(4), 0u) << c.What;
    EXPECT_EQ(WOWGetVDMPointer(0x00970000, 1, TRUE), nullptr) << c.What;
    EXPECT_FALSE(WOWGlobalUnlockFree16(0x00970000)) << c.What;
  }
}

// The same heap functions from a second copy of their code in this process,
// as a driver module loaded into a program has them. They are looked up by
// their C++ symbol names.
class TTwinCopy {
public:
  // When loading fails the function pointers stay null, which Loaded() reports and the destructor
  // allows for.
  TTwinCopy() : Module(dlopen(WOW32_TWIN_PATH, RTLD_NOW | RTLD_LOCAL)) {
    if (Module == nullptr)
      return;
    // The symbol names encode the parameter types (j is unsigned int, t unsigned short, P a
    // pointer, i int). A changed signature therefore changes the name, and the lookup gives null.
    Alloc = reinterpret_cast<decltype(Alloc)>(dlsym(Module, "_Z20WOWGlobalAllocLock16tjPt"));
    Free = reinterpret_cast<decltype(Free)>(dlsym(Module, "_Z21WOWGlobalUnlockFree16j"));
    Pointer = reinterpret_cast<decltype(Pointer)>(dlsym(Module, "_Z16WOWGetVDMPointerjji"));
    Close = reinterpret_cast<decltype(Close)>(dlsym(Module, "_ZN6Heap165CloseEv"));
  }
  ~TTwinCopy() {
    // Must come before dlclose, which may unmap the code that Close runs.
    if (Close != nullptr)
      Close();
    if (Module != nullptr)
      dlclose(Module);
  }
  bool Loaded() const { return Alloc && Free && Pointer && Close; }

  void* Module;
  decltype(&WOWGlobalAllocLock16) Alloc = nullptr;
  decltype(&WOWGlobalUnlockFree16) Free = nullptr;
  decltype(&WOWGetVDMPointer) Pointer = nullptr;
  decltype(&Heap16::Close) Close = nullptr;
};

TEST_F(TWow32Test, TwoCopiesInOneProcessShareTheHeap) {
  TTwinCopy twin;
  ASSERT_TRUE(twin.Loaded()) << dlerror();

  DWORD vp = Alloc(4);
  auto* theirs = static_cast<uint32_t*>(twin.Pointer(vp, 4, TRUE));
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(static_cast<void*>(theirs), WOWGetVDMPointer(vp, 4, TRUE)) << "a mapping of its own";
  *theirs = 0x12345678;
  EXPECT_EQ(ReadWord(vp), 0x12345678u);

  std::vector<DWORD> mine, fromTwin;
  // Each thread fills a vector of its own, and fromTwin is read after the join, so the test needs
  // no lock. Together with vp, 801 distinct addresses are expected.
  std::thread meanwhile([&] {
    for (int i = 0; i < 400; ++i)
      fromTwin.push_back(twin.Alloc(GMEM_ZEROINIT, 4, nullptr));
  });
  for (int i = 0; i < 400; ++i)
    mine.push_back(Alloc(4));
  meanwhile.join();
  std::set<DWORD> all(mine.begin(), mine.end());
  all.insert(fromTwin.begin(), fromTwin.end());
  all.insert(vp);
  EXPECT_EQ(all.count(0), 0u);
  EXPECT_EQ(all.size(), 801u);

  EXPECT_TRUE(twin.Free(vp));
  EXPECT_EQ(WOWGetVDMPointer(vp, 4, TRUE), nullptr);
}

} // namespace
