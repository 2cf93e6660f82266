#include "platform/user/recordparam.h"

#include <mutex>
#include <vector>

namespace {

// Tokens are this base plus a slot number, well clear of small numbers
// and of negative ones.
constexpr LPARAM TokenBase = 0x52450000;
constexpr size_t MaxSlots = 0x10000;

struct TSlot {
  UINT Msg = 0;
  void* Record = nullptr;
};

struct TRecords {
  std::mutex Lock;
  std::vector<TSlot> Slots;
};

TRecords& Records() {
  static TRecords records;
  return records;
}

} // namespace

TRecordParam::TRecordParam(UINT msg, void* record) : FParam(0) {
  TRecords& r = Records();
  std::lock_guard<std::mutex> guard(r.Lock);
  size_t i = 0;
  while (i < r.Slots.size() && r.Slots[i].Record)
    ++i;
  if (i == MaxSlots)
    return; // no token: the receiver finds no record
  if (i == r.Slots.size())
    r.Slots.emplace_back();
  r.Slots[i] = {msg, record};
  FParam = TokenBase + LPARAM(i);
}

TRecordParam::~TRecordParam() {
  if (FParam == 0)
    return;
  TRecords& r = Records();
  std::lock_guard<std::mutex> guard(r.Lock);
  r.Slots[size_t(FParam - TokenBase)] = {};
}

void* RecordFromParam(UINT msg, LPARAM lParam) {
  if (lParam < TokenBase || lParam >= TokenBase + LPARAM(MaxSlots))
    return nullptr;
  TRecords& r = Records();
  std::lock_guard<std::mutex> guard(r.Lock);
  size_t i = size_t(lParam - TokenBase);
  if (i >= r.Slots.size() || r.Slots[i].Msg != msg)
    return nullptr;
  return r.Slots[i].Record;
}
