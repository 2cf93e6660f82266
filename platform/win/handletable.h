// A table of objects of one kind, named by the handle numbers the process
// gives them.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

// Each new object gets the next number of First, First + Step, ... up to
// Last that names none, counting on from the number given last and starting
// at First again after Last, so that a freed number is not soon given
// again. The range holds
// more numbers than the process can hold objects, so one is always free.
// The table takes no lock: its owner guards it.
template <class T> class THandleTable {
public:
  THandleTable(uint32_t first, uint32_t last, uint32_t step = 1)
      : FFirst(first), FLast(last), FStep(step), FNext(first) {}

  // A number that names no object now, for an object that Put stores
  // under it once it is made.
  uint32_t NewHandle() {
    for (;;) {
      uint32_t handle = FNext;
      FNext = FLast - FNext < FStep ? FFirst : FNext + FStep;
      if (!FItems.contains(handle))
        return handle;
    }
  }
  uint32_t Add(T value) {
    uint32_t handle = NewHandle();
    FItems.emplace(handle, std::move(value));
    return handle;
  }
  void Put(uint32_t handle, T value) { FItems.insert_or_assign(handle, std::move(value)); }

  // The object the number names, or nullptr.
  T* Find(uint32_t handle) {
    auto it = FItems.find(handle);
    return it == FItems.end() ? nullptr : &it->second;
  }
  // False when the number named no object.
  bool Remove(uint32_t handle) { return FItems.erase(handle) != 0; }
  bool Empty() const { return FItems.empty(); }
  // Calls f(handle, object) for every object, in the order of their
  // numbers; f must not add or remove any.
  template <class F> void ForEach(F f) {
    for (auto& [handle, value] : FItems)
      f(handle, value);
  }

private:
  uint32_t FFirst;
  uint32_t FLast;
  uint32_t FStep;
  uint32_t FNext;
  std::map<uint32_t, T> FItems;
};
