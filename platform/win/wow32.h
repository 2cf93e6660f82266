// The 16-bit global memory of the machine, as the WOW32 functions of
// Windows 95/98 expose it. One heap file in the machine's runtime folder is
// mapped by every process, so a 16:16 address (selector in the high word,
// offset in the low word) names the same bytes in every process of the
// machine. Each block has a selector of its own (low three bits set, as 0097
// or 1F27) and holds up to 64 KiB.
#pragma once

#include "platform/win/wintypes.h"

#include <string>

using HMEM16 = WORD;

enum WOW_HANDLE_TYPE {
  WOW_TYPE_HWND = 0,
  WOW_TYPE_HMENU,
  WOW_TYPE_HDWP,
  WOW_TYPE_HDROP,
  WOW_TYPE_HDC,
  WOW_TYPE_HFONT,
  WOW_TYPE_HMETAFILE,
  WOW_TYPE_HRGN,
  WOW_TYPE_HBITMAP,
  WOW_TYPE_HBRUSH,
  WOW_TYPE_HPALETTE,
  WOW_TYPE_HPEN,
  WOW_TYPE_HACCEL,
  WOW_TYPE_HTASK,
  WOW_TYPE_FULLHWND
};

// Allocates a block of cb bytes (1 to 65536) and returns its 16:16 address
// (offset 0); 0 when the heap is exhausted or cannot be opened. GMEM_ZEROINIT
// zero-fills the block (every block starts zero-filled). phMem, when given,
// receives the block's handle, its selector (0 on failure). When every slot
// is taken, the blocks of processes that have ended are freed first.
DWORD WOWGlobalAllocLock16(WORD wFlags, DWORD cb, HMEM16* phMem);
// Frees the block that vpMem (as WOWGlobalAllocLock16 returned it, offset 0)
// names, whichever process allocated it. TRUE when a block was freed.
BOOL WOWGlobalUnlockFree16(DWORD vpMem);
// The flat pointer to dwBytes bytes at vp in this process; nullptr when vp
// names no block or the bytes run past the end of its block. There is no
// real mode here: fProtectedMode FALSE always gives nullptr.
LPVOID WOWGetVDMPointer(DWORD vp, DWORD dwBytes, BOOL fProtectedMode);
// As WOWGetVDMPointer, and keeps the block from moving until the matching
// WOWGetVDMPointerUnfix. (Blocks never move here; the fix is counted.)
LPVOID WOWGetVDMPointerFix(DWORD vp, DWORD dwBytes, BOOL fProtectedMode);
void WOWGetVDMPointerUnfix(DWORD vp);
// The 16-bit form of a handle: the handle's low word.
WORD WOWHandle16(uint32_t handle, WOW_HANDLE_TYPE type);

namespace Heap16 {

// Why this thread's last WOWGlobalAllocLock16 gave 0 ("all 1024 blocks of
// the 16-bit heap are in use", or what is wrong with the heap's file);
// empty after one that gave a block.
std::string LastError();

// Unmaps this copy's view of the heap and closes its file; the next call of
// the functions above maps the heap of the machine's current root again.
// Tests call it after pointing TARVOX_ROOT at a fresh folder. Flat pointers
// obtained before become invalid.
void Close();

} // namespace Heap16
