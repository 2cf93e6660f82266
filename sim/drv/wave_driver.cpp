// The driver module's wave side, the entries winmm calls (see mmddk.h).
//
// The devices are those the card daemon lists; a process asks for them once
// per connection. Only the card's devices open, and only in control mode
// (the control format with its four bytes "CTRL"); any other format or
// device gets WAVERR_BADFORMAT. A handle's messages go to the daemon that
// holds it: once the daemon has gone, they answer MMSYSERR_NODRIVER
// (MMSYSERR_ERROR when the daemon did not answer in time), until a daemon
// started anew has taken over the process's handles, with the
// registrations and the metering asked for on them, also while none ran
// (see handles.h). A buffer's 16:16 address is checked for the message's
// size before anything is sent: MMSYSERR_INVALPARAM, and nothing is
// touched, when it names no such block.

#include "platform/win/wow32.h"
#include "platform/winmm/mmddk.h"
#include "sim/card/protocol.h"
#include "sim/card/wavemsg.h"
#include "sim/card/wavewire.h"
#include "sim/drv/cardlink.h"
#include "sim/drv/handles.h"

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

using namespace CardProtocol;

namespace {

constexpr MMVERSION DriverVersion = 0x0100;
// 44.1, 22.05 and 11.025 kHz stereo 16-bit.
constexpr DWORD DeviceFormats = 0x0008 | 0x0080 | 0x0800;
// Left and right volume.
constexpr DWORD DeviceSupport = 0x0004 | 0x0008;

class TWaveDriver {
public:
  // Guards the link and the handles, also across a handle's messages.
  std::mutex Lock;
  // From DRV_LOAD to DRV_FREE.
  std::shared_ptr<TCardLink> Link;
  TDriverHandles Handles;

  std::shared_ptr<TCardConnection> Connection() {
    std::shared_ptr<TCardLink> link;
    {
      std::lock_guard<std::mutex> guard(Lock);
      link = Link;
    }
    return link ? link->Connection() : nullptr;
  }

  void Stop() {
    std::shared_ptr<TCardLink> link;
    {
      std::lock_guard<std::mutex> guard(Lock);
      link = std::move(Link);
    }
    if (link)
      link->Stop();
  }
};

// Kept for the process's life: winmm may free the driver after the module's
// own objects are gone.
TWaveDriver& Driver() {
  static TWaveDriver* driver = new TWaveDriver;
  return *driver;
}

// The notification thread must not outlive the module's code.
struct TStopAtUnload {
  ~TStopAtUnload() { Driver().Stop(); }
} StopAtUnload;

bool IsControlFormat(const WAVEFORMATEX* format) {
  static constexpr char Tag[4] = {'C', 'T', 'R', 'L'};
  return format != nullptr && format->wFormatTag == WAVE_FORMAT_PCM && format->nChannels == 2 &&
         format->nSamplesPerSec == 44100 && format->nAvgBytesPerSec == 176400 &&
         format->nBlockAlign == 4 && format->wBitsPerSample == 16 && format->cbSize == 4 &&
         std::memcmp(reinterpret_cast<const char*>(format + 1), Tag, sizeof Tag) == 0;
}

const std::vector<TWaveDevice>* DeviceList(const std::shared_ptr<TCardConnection>& connection,
                                           bool input) {
  if (!connection)
    return nullptr;
  return input ? &connection->Devices().Inputs : &connection->Devices().Outputs;
}

DWORD GetDevCaps(bool input, UINT id, DWORD_PTR caps, DWORD_PTR size) {
  std::shared_ptr<TCardConnection> connection = Driver().Connection();
  const std::vector<TWaveDevice>* devices = DeviceList(connection, input);
  if (devices == nullptr || id >= devices->size())
    return MMSYSERR_BADDEVICEID;
  if (caps == 0)
    return MMSYSERR_INVALPARAM;
  const TWaveDevice& device = (*devices)[id];
  WAVEOUTCAPSA filled{};
  filled.wMid = device.Mid;
  filled.wPid = device.Pid;
  filled.vDriverVersion = DriverVersion;
  std::memcpy(filled.szPname, device.Name.data(),
              std::min(device.Name.size(), sizeof filled.szPname - 1));
  filled.dwFormats = DeviceFormats;
  filled.wChannels = 2;
  filled.dwSupport = input ? 0 : DeviceSupport;
  size_t bytes = input ? sizeof(WAVEINCAPSA) : sizeof(WAVEOUTCAPSA);
  std::memcpy(reinterpret_cast<void*>(caps), &filled, std::min<size_t>(size, bytes));
  return MMSYSERR_NOERROR;
}

DWORD Open(bool input, UINT id, DWORD_PTR user, DWORD_PTR descPtr, DWORD_PTR flags) {
  auto* desc = reinterpret_cast<const WAVEOPENDESC*>(descPtr);
  if (user == 0 || desc == nullptr)
    return MMSYSERR_INVALPARAM;
  std::shared_ptr<TCardConnection> connection = Driver().Connection();
  const std::vector<TWaveDevice>* devices = DeviceList(connection, input);
  if (devices == nullptr)
    return MMSYSERR_NODRIVER;
  if (id >= devices->size())
    return MMSYSERR_BADDEVICEID;
  const TWaveDevice& device = (*devices)[id];
  if (!device.IsCards() || !IsControlFormat(desc->lpFormat))
    return WAVERR_BADFORMAT;
  uint32_t window = (flags & CALLBACK_TYPEMASK) == CALLBACK_WINDOW ? uint32_t(desc->dwCallback) : 0;
  std::lock_guard<std::mutex> guard(Driver().Lock);
  uint32_t handle = Driver().Handles.NewHandle();
  TFrame reply;
  TCallResult result =
      connection->Call(CmdOpenHandle, TOpenRequest{handle, id, input, window}.Encode(), reply);
  if (result != TCallResult::Done)
    return result == TCallResult::Gone ? MMSYSERR_NODRIVER : MMSYSERR_ERROR;
  if (reply.Status == StatusNotCardDevice)
    return WAVERR_BADFORMAT;
  if (reply.Status == StatusNoSuchDevice)
    return MMSYSERR_BADDEVICEID;
  if (reply.Status == StatusNoRoom)
    return MMSYSERR_NOMEM;
  if (reply.Status != StatusOk)
    return MMSYSERR_ERROR;
  Driver().Handles.Put(handle,
                       TDriverHandle{connection, input, id, device.Card, device.Pair, window, {}});
  *reinterpret_cast<DWORD_PTR*>(user) = handle;
  return MMSYSERR_NOERROR;
}

// With the driver's lock held, as the two below.
DWORD Close(uint32_t handle) {
  std::shared_ptr<TCardConnection> connection = Driver().Handles.Find(handle)->Connection;
  Driver().Handles.Remove(handle);
  // The daemon forgets the handle's registrations with it; a daemon that
  // has gone has forgotten them already.
  std::vector<uint8_t> request(HandleSize);
  PutUint32(request.data(), handle);
  TFrame reply;
  if (connection->Alive())
    connection->Call(CmdCloseHandle, request, reply);
  return MMSYSERR_NOERROR;
}

DWORD Message(TDriverHandle& h, uint32_t handle, UINT msg, DWORD_PTR param1) {
  const TWaveMessageInfo* info = FindWaveMessage(msg);
  if (info == nullptr || info->Input != h.Input)
    return MMSYSERR_NOTSUPPORTED;
  TWaveRequest request;
  request.Handle = handle;
  request.Message = msg;
  request.Param = uint32_t(param1);
  uint8_t* buffer = nullptr;
  if (info->Param == TWaveParam::Read || info->Param == TWaveParam::Register) {
    if (param1 > UINT32_MAX)
      return MMSYSERR_INVALPARAM;
    buffer = static_cast<uint8_t*>(WOWGetVDMPointer(DWORD(param1), info->Size, TRUE));
    if (buffer == nullptr)
      return MMSYSERR_INVALPARAM;
    if (info->Param == TWaveParam::Register)
      std::memcpy(request.Record.data(), buffer, sizeof(NotifyRecord));
  }
  TFrame frame;
  TCallResult result = h.Connection->Alive()
                           ? h.Connection->Call(CmdWaveMessage, request.Encode(), frame)
                           : TCallResult::Gone;
  // What the process asks for the handle while no daemon is there to take
  // it (or the one there went meanwhile) is kept for the next.
  if (!h.Connection->Alive())
    Driver().Handles.Took(handle, msg, request.Param, request.Record);
  if (result != TCallResult::Done)
    return result == TCallResult::Gone ? MMSYSERR_NODRIVER : MMSYSERR_ERROR;
  TWaveReply reply;
  if (frame.Status == StatusNoSuchHandle)
    return MMSYSERR_INVALHANDLE;
  if (frame.Status != StatusOk || !TWaveReply::Decode(frame.Payload, reply))
    return MMSYSERR_ERROR;
  if (reply.Result == MMSYSERR_NOERROR) {
    if (info->Param == TWaveParam::Read)
      std::memcpy(buffer, reply.Data.data(), info->Size);
    Driver().Handles.Took(handle, msg, request.Param, request.Record);
  }
  return reply.Result;
}

DWORD DeviceMessage(bool input, UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1, DWORD_PTR p2) {
  switch (msg) {
  case WIDM_GETNUMDEVS:
  case WODM_GETNUMDEVS: {
    std::shared_ptr<TCardConnection> connection = Driver().Connection();
    const std::vector<TWaveDevice>* devices = DeviceList(connection, input);
    return devices == nullptr ? 0 : DWORD(devices->size());
  }
  case WIDM_GETDEVCAPS:
  case WODM_GETDEVCAPS:
    return GetDevCaps(input, id, p1, p2);
  case WIDM_OPEN:
  case WODM_OPEN:
    return Open(input, id, user, p1, p2);
  }
  uint32_t handle = uint32_t(user);
  std::lock_guard<std::mutex> guard(Driver().Lock);
  TDriverHandle* h = Driver().Handles.Find(handle);
  if (user > UINT32_MAX || !h || h->Input != input)
    return MMSYSERR_INVALHANDLE;
  if (msg == (input ? WIDM_CLOSE : WODM_CLOSE))
    return Close(handle);
  return Message(*h, handle, msg, p1);
}

DWORD Guarded(bool input, UINT id, UINT msg, DWORD_PTR user, DWORD_PTR p1, DWORD_PTR p2) {
  try {
    return DeviceMessage(input, id, msg, user, p1, p2);
  } catch (const std::exception&) {
    return MMSYSERR_ERROR;
  }
}

} // namespace

extern "C" __attribute__((visibility("default"))) LRESULT DriverProc(DWORD, DWORD, UINT msg,
                                                                     LPARAM lParam1, LPARAM) {
  try {
    if (msg == DRV_LOAD) {
      auto* host = reinterpret_cast<const TDriverHost*>(lParam1);
      if (host == nullptr || host->cbSize < sizeof(TDriverHost))
        return 0;
      auto link = std::make_shared<TCardLink>(
          host, TLinkHolder{[] {
                              std::lock_guard<std::mutex> guard(Driver().Lock);
                              return !Driver().Handles.Empty();
                            },
                            [host](const std::shared_ptr<TCardConnection>& fresh) {
                              std::lock_guard<std::mutex> guard(Driver().Lock);
                              Driver().Handles.HandOver(fresh, *host);
                            }});
      std::lock_guard<std::mutex> guard(Driver().Lock);
      Driver().Link = std::move(link);
      return 1;
    }
    if (msg == DRV_FREE) {
      Driver().Stop();
      return 1;
    }
  } catch (const std::exception&) {
    return 0;
  }
  return 0;
}

extern "C" __attribute__((visibility("default"))) DWORD
widMessage(UINT uDeviceID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dwParam1, DWORD_PTR dwParam2) {
  return Guarded(true, uDeviceID, uMsg, dwUser, dwParam1, dwParam2);
}

extern "C" __attribute__((visibility("default"))) DWORD
wodMessage(UINT uDeviceID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dwParam1, DWORD_PTR dwParam2) {
  return Guarded(false, uDeviceID, uMsg, dwUser, dwParam1, dwParam2);
}
