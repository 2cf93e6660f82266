// The control handles the driver module has given out, each with what the
// process asked of the card daemon for it: the device and callback window
// it was opened with, the notification records registered on it, whether
// it turned its pair's metering on. The module holds them, not the daemon:
// a daemon started anew knows none of them, and HandOver gives them to it,
// so that the windows follow the card again.
//
// The table takes no lock: its owner guards it, also across a handle's
// messages and the handover, so that a handle changes in one step.
#pragma once

#include "platform/win/handletable.h"
#include "platform/winmm/mmddk.h"
#include "sim/drv/cardlink.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// A notification record as the process registered it, at its address.
struct TKeptNote {
  uint32_t Address = 0;
  std::array<uint8_t, 14> Record{};
};

struct TDriverHandle {
  // The daemon that holds the handle; dead once it has gone, until another
  // takes the handle over.
  std::shared_ptr<TCardConnection> Connection;
  bool Input = false;
  uint32_t Device = 0;
  // The card's pair the device is bound to.
  int Card = -1;
  int Pair = -1;
  uint32_t Window = 0;
  // In the order they were made.
  std::vector<TKeptNote> Notes;
  bool Metering = false;
};

class TDriverHandles {
public:
  // A number that names no handle now.
  uint32_t NewHandle() { return Table.NewHandle(); }
  void Put(uint32_t handle, TDriverHandle h) { Table.Put(handle, std::move(h)); }
  // The handle the number names, or nullptr.
  TDriverHandle* Find(uint32_t handle) { return Table.Find(handle); }
  void Remove(uint32_t handle) { Table.Remove(handle); }
  bool Empty() const { return Table.Empty(); }

  // What a message on the handle asked of the daemon for it, once the
  // daemon took it or while no daemon runs to take it: a registration made
  // (at an address of the handle, replacing one there) or removed (at that
  // address, from every handle of the pair's side, as the daemon removes
  // it), the pair's metering turned on or off.
  void Took(uint32_t handle, UINT message, uint32_t param, const std::array<uint8_t, 14>& record);

  // Opens every handle that another daemon held on fresh, under its own
  // number, with its registrations and its metering, then posts each of
  // their volume, mute and monitor registrations' messages once, so that
  // the windows read the card's values again (the daemon tells the record
  // registrations the input's state itself). A handle that fresh refuses
  // stays dead.
  void HandOver(const std::shared_ptr<TCardConnection>& fresh, const TDriverHost& host);

private:
  THandleTable<TDriverHandle> Table{1, 0xFFFFFFFF};
};
