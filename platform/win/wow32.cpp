// The 16-bit global heap: one file, "heap16" in the machine's runtime
// folder, mapped shared by every process (and by every copy of this code
// inside a process, such as the one in a driver module). The file holds a
// header with the block table, then one 64 KiB slot per block; slot i has the
// selector ((0x12 + i) << 3) | 7, the first being 0097.
//
// The table is changed only under flock on the file; every mapping opens the
// file itself, so the lock orders processes and copies alike. Readers look up
// a block's size without the lock: it is written last when a block is made
// and first when it goes.
#include "platform/win/wow32.h"

#include "platform/win/machine.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t HeapMagic = 0x36314854; // "TH16"
constexpr uint32_t HeapVersion = 1;
constexpr uint32_t SlotCount = 1024;
constexpr uint32_t SlotSize = 0x10000;
constexpr int FirstSelectorIndex = 0x12;
constexpr size_t DataOffset = SlotSize; // the header is padded to one slot
constexpr size_t HeapFileSize = DataOffset + size_t(SlotCount) * SlotSize;

struct TBlockEntry {
  uint32_t Size; // 0 while the slot is free
  int32_t Owner; // the process that allocated the block
  uint32_t FixCount;
  uint32_t Reserved;
};

struct THeapHeader {
  uint32_t Magic;
  uint32_t Version;
  uint32_t Slots;
  uint32_t SlotBytes;
  TBlockEntry Blocks[SlotCount];
};
static_assert(sizeof(THeapHeader) <= DataOffset);

// This copy's view of the heap.
struct THeapView {
  std::mutex Lock; // orders the threads of this copy; flock orders the rest
  std::atomic<std::byte*> Base{nullptr};
  int Fd = -1;
  pid_t OpenedBy = 0;
  std::string Path;
};
THeapView View;

// Why this thread's last allocation failed.
thread_local std::string LastAllocError;

void Complain(const std::string& why) {
  LastAllocError = why;
  std::fprintf(stderr, "tarvox: the 16-bit heap is not available: %s\n", why.c_str());
}

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Makes the heap file complete under a temporary name, then links it into
// place, so that no process ever maps a half-made heap. Losing the race to
// another creator is fine: its file is as good.
bool CreateHeapFile(const std::string& path) {
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    Complain(SystemError("cannot create " + temp));
    return false;
  }
  const uint32_t prefix[] = {HeapMagic, HeapVersion, SlotCount, SlotSize};
  bool ok = ftruncate(fd, off_t(HeapFileSize)) == 0 &&
            pwrite(fd, prefix, sizeof prefix, 0) == ssize_t(sizeof prefix);
  if (!ok)
    Complain(SystemError("cannot write " + temp));
  close(fd);
  if (ok && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    Complain(SystemError("cannot create " + path));
    ok = false;
  }
  unlink(temp.c_str());
  return ok;
}

bool IsHeapOfThisVersion(const THeapHeader* h) {
  return h->Magic == HeapMagic && h->Version == HeapVersion && h->Slots == SlotCount &&
         h->SlotBytes == SlotSize;
}

// Maps the heap when this copy has not done so yet. Call with View.Lock held.
std::byte* MapHeap() {
  if (std::byte* base = View.Base.load())
    return base;
  std::string path;
  try {
    path = Machine::RuntimeDir() + "/heap16";
  } catch (const std::exception& e) {
    Complain(e.what());
    return nullptr;
  }
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && CreateHeapFile(path))
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    Complain(SystemError("cannot open " + path));
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) != HeapFileSize) {
    Complain(path + " is not a 16-bit heap of this version (wrong size); remove it while no "
                    "program of the machine runs");
    close(fd);
    return nullptr;
  }
  void* map = mmap(nullptr, HeapFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    Complain(SystemError("cannot map " + path));
    close(fd);
    return nullptr;
  }
  auto* base = static_cast<std::byte*>(map);
  if (!IsHeapOfThisVersion(reinterpret_cast<const THeapHeader*>(base))) {
    Complain(path + " is not a 16-bit heap of this version (wrong header); remove it while no "
                    "program of the machine runs");
    munmap(map, HeapFileSize);
    close(fd);
    return nullptr;
  }
  View.Fd = fd;
  View.OpenedBy = getpid();
  View.Path = path;
  View.Base.store(base);
  return base;
}

std::byte* MappedHeap() {
  if (std::byte* base = View.Base.load(std::memory_order_acquire))
    return base;
  std::lock_guard<std::mutex> guard(View.Lock);
  return MapHeap();
}

THeapHeader* Header(std::byte* base) {
  return reinterpret_cast<THeapHeader*>(base);
}

std::byte* SlotData(std::byte* base, int slot) {
  return base + DataOffset + size_t(slot) * SlotSize;
}

// The slot a selector names; -1 when the selector is not of the heap's shape.
int SlotOf(DWORD vp) {
  unsigned selector = vp >> 16;
  if ((selector & 7) != 7)
    return -1;
  int slot = int(selector >> 3) - FirstSelectorIndex;
  return slot >= 0 && slot < int(SlotCount) ? slot : -1;
}

WORD SelectorOf(int slot) {
  return WORD(((FirstSelectorIndex + slot) << 3) | 7);
}

// The size of the block in a slot; 0 for a free slot. A size no block can
// have (a damaged table) reads as a free slot.
uint32_t BlockSize(THeapHeader* heap, int slot) {
  uint32_t size =
      std::atomic_ref<uint32_t>(heap->Blocks[slot].Size).load(std::memory_order_acquire);
  return size <= SlotSize ? size : 0;
}

void FreeSlot(THeapHeader* heap, int slot) {
  TBlockEntry& entry = heap->Blocks[slot];
  std::atomic_ref<uint32_t>(entry.Size).store(0, std::memory_order_release);
  entry.Owner = 0;
  std::atomic_ref<uint32_t>(entry.FixCount).store(0);
}

int FindFreeSlot(THeapHeader* heap) {
  for (int slot = 0; slot < int(SlotCount); ++slot) {
    if (BlockSize(heap, slot) == 0)
      return slot;
  }
  return -1;
}

// Frees the blocks whose owner has ended without freeing them.
void ReclaimOrphans(THeapHeader* heap) {
  for (int slot = 0; slot < int(SlotCount); ++slot) {
    if (BlockSize(heap, slot) == 0)
      continue;
    pid_t owner = heap->Blocks[slot].Owner;
    if (owner <= 0 || (kill(owner, 0) != 0 && errno == ESRCH))
      FreeSlot(heap, slot);
  }
}

// Exclusive use of the block table: this copy's threads through View.Lock,
// everyone else through flock on this copy's own open file.
class THeapLock {
public:
  THeapLock() : Guard(View.Lock) {
    Base = MapHeap();
    if (Base == nullptr)
      return;
    // A child made by fork shares its parent's open file and so its flock;
    // it opens the file anew so that the lock orders the two.
    if (View.OpenedBy != getpid()) {
      int fd = open(View.Path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) {
        Complain(SystemError("cannot open " + View.Path));
        Base = nullptr;
        return;
      }
      close(View.Fd);
      View.Fd = fd;
      View.OpenedBy = getpid();
    }
    while (flock(View.Fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        Complain(SystemError("cannot lock " + View.Path));
        Base = nullptr;
        return;
      }
    }
  }
  ~THeapLock() {
    if (Base != nullptr)
      flock(View.Fd, LOCK_UN);
  }
  THeapLock(const THeapLock&) = delete;
  THeapLock& operator=(const THeapLock&) = delete;

  std::byte* Heap() const { return Base; }

private:
  std::lock_guard<std::mutex> Guard;
  std::byte* Base = nullptr;
};

} // namespace

// Blocks are always zero-filled, so the flags need no look.
DWORD WOWGlobalAllocLock16(WORD /*wFlags*/, DWORD cb, HMEM16* phMem) {
  LastAllocError.clear();
  if (phMem != nullptr)
    *phMem = 0;
  if (cb == 0 || cb > SlotSize) {
    LastAllocError = "a block of " + std::to_string(cb) + " bytes (1 to 65536)";
    return 0;
  }
  THeapLock lock;
  if (lock.Heap() == nullptr)
    return 0;
  THeapHeader* heap = Header(lock.Heap());
  int slot = FindFreeSlot(heap);
  if (slot < 0) {
    ReclaimOrphans(heap);
    slot = FindFreeSlot(heap);
    if (slot < 0) {
      LastAllocError = "all " + std::to_string(SlotCount) +
                       " blocks of the 16-bit heap are in use by running programs";
      return 0;
    }
  }
  std::memset(SlotData(lock.Heap(), slot), 0, cb);
  TBlockEntry& entry = heap->Blocks[slot];
  entry.Owner = getpid();
  std::atomic_ref<uint32_t>(entry.FixCount).store(0);
  std::atomic_ref<uint32_t>(entry.Size).store(cb, std::memory_order_release);
  WORD selector = SelectorOf(slot);
  if (phMem != nullptr)
    *phMem = selector;
  return DWORD(selector) << 16;
}

BOOL WOWGlobalUnlockFree16(DWORD vpMem) {
  int slot = SlotOf(vpMem);
  if (slot < 0 || (vpMem & 0xFFFF) != 0)
    return FALSE;
  THeapLock lock;
  if (lock.Heap() == nullptr)
    return FALSE;
  THeapHeader* heap = Header(lock.Heap());
  if (BlockSize(heap, slot) == 0)
    return FALSE;
  FreeSlot(heap, slot);
  return TRUE;
}

LPVOID WOWGetVDMPointer(DWORD vp, DWORD dwBytes, BOOL fProtectedMode) {
  int slot = SlotOf(vp);
  if (!fProtectedMode || slot < 0)
    return nullptr;
  std::byte* base = MappedHeap();
  if (base == nullptr)
    return nullptr;
  uint32_t size = BlockSize(Header(base), slot);
  uint32_t offset = vp & 0xFFFF;
  if (offset >= size || dwBytes > size - offset)
    return nullptr;
  return SlotData(base, slot) + offset;
}

LPVOID WOWGetVDMPointerFix(DWORD vp, DWORD dwBytes, BOOL fProtectedMode) {
  LPVOID p = WOWGetVDMPointer(vp, dwBytes, fProtectedMode);
  if (p != nullptr)
    std::atomic_ref<uint32_t>(Header(View.Base.load())->Blocks[SlotOf(vp)].FixCount).fetch_add(1);
  return p;
}

void WOWGetVDMPointerUnfix(DWORD vp) {
  int slot = SlotOf(vp);
  std::byte* base = slot < 0 ? nullptr : MappedHeap();
  if (base == nullptr || BlockSize(Header(base), slot) == 0)
    return;
  std::atomic_ref<uint32_t> fixes(Header(base)->Blocks[slot].FixCount);
  uint32_t count = fixes.load();
  while (count > 0 && !fixes.compare_exchange_weak(count, count - 1)) {
  }
}

WORD WOWHandle16(uint32_t handle, WOW_HANDLE_TYPE /*type*/) {
  return WORD(handle & 0xFFFF);
}

namespace Heap16 {

std::string LastError() {
  return LastAllocError;
}

void Close() {
  std::lock_guard<std::mutex> guard(View.Lock);
  if (std::byte* base = View.Base.exchange(nullptr))
    munmap(base, HeapFileSize);
  if (View.Fd >= 0)
    close(View.Fd);
  View.Fd = -1;
}

} // namespace Heap16
