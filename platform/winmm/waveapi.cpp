// Wave devices: the installed wave drivers, their devices numbered one after
// the other, and the handles opened on them.
#include <algorithm>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <vector>

#include "platform/profile/profileapi.h"
#include "platform/user/msgloop.h"
#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"
#include "platform/win/handletable.h"
#include "platform/win/machine.h"
#include "platform/win/text.h"
#include "platform/winmm/mmddk.h"

namespace {

// A loaded driver module. The module stays open as long as the layer lives, because the two
// entries point into its code and the layer's destructor looks up DriverProc in it again.
struct TDriver {
  void* Module;
  DeviceMessageFn InMessage;
  DeviceMessageFn OutMessage;
};

// What a message needs to reach its device without another search. LocalId is the number within
// the driver, and Instance is the value the driver stored at open, handed back to it as dwUser.
struct THandle {
  bool Input;
  DeviceMessageFn Message;
  UINT LocalId;
  DWORD_PTR Instance;
};

// Returns the full count even when fewer were written: with 6 windows and a max of 4, it writes 4
// and returns 6, so the driver can tell that its list was cut.
size_t HostTopLevelWindows(HWND* windows, size_t max) {
  std::vector<HWND> all = TopLevelWindows();
  std::copy_n(all.begin(), std::min(max, all.size()), windows);
  return all.size();
}

// Drivers may keep the pointer they get with DRV_LOAD, so this record has static storage and is
// not a temporary.
const TDriverHost Host{sizeof(TDriverHost), PostMessageA, SendMessageA, HostTopLevelWindows,
                       MessageLoop::PostNotification};

// The modules named by "wave", "wave1" ... "wave9" in [drivers] of
// system.ini, in that order; of equal keys the first counts. The file is
// read once, however large it is.
std::vector<std::string> WaveDriverNames() {
  std::vector<std::pair<std::string, std::string>> entries =
      ProfileSectionEntries("system.ini", "drivers");
  std::vector<std::string> names;
  // The order of the keys decides the device numbers: the devices of an earlier driver come first.
  // A missing or empty key leaves no gap.
  for (const char* key :
       {"wave", "wave1", "wave2", "wave3", "wave4", "wave5", "wave6", "wave7", "wave8", "wave9"}) {
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [&](const auto& e) { return SameText(e.first, key); });
    if (entry != entries.end() && !entry->second.empty())
      names.push_back(entry->second);
  }
  return names;
}

class TWaveLayer {
public:
  // Guards Handles. It is never held while a driver is called, so a driver may use the wave
  // functions from inside a message; this mutex cannot be taken twice by one thread.
  std::mutex Lock;
  THandleTable<THandle> Handles{0x2000, 0xFFFFFFF0};

  // The drivers, loaded on first use; a module that cannot be loaded, or
  // lacks the entries, is passed over.
  const std::vector<TDriver>& Drivers() {
    // Threads that arrive during the loading wait for it to end. A DriverProc must not ask for
    // wave devices while it handles DRV_LOAD, since that would enter this call_once again.
    std::call_once(Loaded, [this] {
      for (const std::string& name : WaveDriverNames()) {
        std::string path = Machine::ResolvePath(Machine::SystemDir() + "/" + name);
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
          continue;
        auto proc = reinterpret_cast<DriverProcFn>(dlsym(module, "DriverProc"));
        auto in = reinterpret_cast<DeviceMessageFn>(dlsym(module, "widMessage"));
        auto out = reinterpret_cast<DeviceMessageFn>(dlsym(module, "wodMessage"));
        // DRV_LOAD is sent after the three entries are known to exist. A driver that answers 0
        // declines and is unloaded without a DRV_FREE.
        if (!proc || !in || !out || proc(0, 0, DRV_LOAD, LPARAM(&Host), 0) == 0) {
          dlclose(module);
          continue;
        }
        LoadedDrivers.push_back({module, in, out});
      }
    });
    return LoadedDrivers;
  }

  // The driver entry and its device number for a device id of all drivers.
  bool FindDevice(bool input, UINT id, DeviceMessageFn& message, UINT& localId) {
    UINT getNum = input ? WIDM_GETNUMDEVS : WODM_GETNUMDEVS;
    for (const TDriver& d : Drivers()) {
      DeviceMessageFn m = input ? d.InMessage : d.OutMessage;
      UINT count = UINT(m(0, getNum, 0, 0, 0));
      if (id < count) {
        message = m;
        localId = id;
        return true;
      }
      // Cannot wrap below zero, as id is at least count here.
      id -= count;
    }
    return false;
  }

  UINT NumDevs(bool input) {
    UINT total = 0;
    for (const TDriver& d : Drivers())
      total += UINT(input ? d.InMessage(0, WIDM_GETNUMDEVS, 0, 0, 0)
                          : d.OutMessage(0, WODM_GETNUMDEVS, 0, 0, 0));
    return total;
  }

  // The device is looked up before the pointer is checked, so a bad id with a null record gives
  // MMSYSERR_BADDEVICEID. The size goes on to the driver, which does the filling.
  MMRESULT GetCaps(bool input, UINT id, void* caps, UINT size) {
    DeviceMessageFn message;
    UINT local;
    if (!FindDevice(input, id, message, local))
      return MMSYSERR_BADDEVICEID;
    if (!caps)
      return MMSYSERR_INVALPARAM;
    return MMRESULT(
        message(local, input ? WIDM_GETDEVCAPS : WODM_GETDEVCAPS, 0, DWORD_PTR(caps), size));
  }

  // Checks the arguments, has the driver open the device and enters the handle in the table last,
  // so no other call finds a handle that its driver has not accepted. On failure *handle is left
  // as it was.
  MMRESULT Open(bool input, uint32_t* handle, UINT id, const WAVEFORMATEX* format, DWORD callback,
                DWORD instance, DWORD flags) {
    if (!handle || !format)
      return MMSYSERR_INVALPARAM;
    DWORD type = flags & CALLBACK_TYPEMASK;
    if (type != CALLBACK_NULL && type != CALLBACK_WINDOW)
      return MMSYSERR_INVALFLAG;
    // A window of 0 is accepted even with CALLBACK_WINDOW; any other must exist.
    if (type == CALLBACK_WINDOW && callback != 0 && !IsWindow(HWND(callback)))
      return MMSYSERR_INVALPARAM;
    DeviceMessageFn message;
    UINT local;
    if (!FindDevice(input, id, message, local))
      return MMSYSERR_BADDEVICEID;
    // The number is drawn before the driver is asked, because the driver gets it in the open
    // description.
    uint32_t h;
    {
      std::lock_guard<std::mutex> guard(Lock);
      h = Handles.NewHandle();
    }
    // Lives until this call returns, so a driver has to copy what it wants to keep. It carries the
    // id across all drivers, while the message itself carries the driver's own number.
    WAVEOPENDESC desc{h, format, callback, instance, id, 0};
    DWORD_PTR driverInstance = 0;
    MMRESULT result = MMRESULT(message(local, input ? WIDM_OPEN : WODM_OPEN,
                                       DWORD_PTR(&driverInstance), DWORD_PTR(&desc), flags));
    if (result != MMSYSERR_NOERROR)
      return result;
    std::lock_guard<std::mutex> guard(Lock);
    Handles.Put(h, THandle{input, message, local, driverInstance});
    *handle = h;
    return MMSYSERR_NOERROR;
  }

  // An input handle is no output handle, and the other way round.
  bool Find(bool input, uint32_t handle, THandle& found) {
    std::lock_guard<std::mutex> guard(Lock);
    THandle* it = Handles.Find(handle);
    if (!it || it->Input != input)
      return false;
    // A copy, because the entry may be removed by another thread once the lock is released.
    found = *it;
    return true;
  }

  MMRESULT Close(bool input, uint32_t handle) {
    THandle h;
    if (!Find(input, handle, h))
      return MMSYSERR_INVALHANDLE;
    MMRESULT result =
        MMRESULT(h.Message(h.LocalId, input ? WIDM_CLOSE : WODM_CLOSE, h.Instance, 0, 0));
    // A driver that refuses to close keeps its handle open, and the caller can try again.
    if (result == MMSYSERR_NOERROR) {
      std::lock_guard<std::mutex> guard(Lock);
      Handles.Remove(handle);
    }
    return result;
  }

  // The driver's answer is returned as it is, so an answer of 5 looks the same as
  // MMSYSERR_INVALHANDLE.
  MMRESULT Message(bool input, uint32_t handle, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2) {
    THandle h;
    if (!Find(input, handle, h))
      return MMSYSERR_INVALHANDLE;
    return MMRESULT(h.Message(h.LocalId, msg, h.Instance, dw1, dw2));
  }

  // Goes through LoadedDrivers and not Drivers(), which would load the drivers at exit in a
  // process that never used them. DriverProc is known to be there, since modules without it were
  // not kept.
  ~TWaveLayer() {
    for (const TDriver& d : LoadedDrivers)
      reinterpret_cast<DriverProcFn>(dlsym(d.Module, "DriverProc"))(0, 0, DRV_FREE, 0, 0);
  }

private:
  std::once_flag Loaded;
  std::vector<TDriver> LoadedDrivers;
};

// Built on the first call and destroyed at the normal end of the process, which is when the
// drivers get DRV_FREE.
TWaveLayer& Layer() {
  static TWaveLayer layer;
  return layer;
}

} // namespace

UINT waveInGetNumDevs() {
  return Layer().NumDevs(true);
}
UINT waveOutGetNumDevs() {
  return Layer().NumDevs(false);
}

MMRESULT waveInGetDevCapsA(UINT uDeviceID, WAVEINCAPSA* pwic, UINT cbwic) {
  return Layer().GetCaps(true, uDeviceID, pwic, cbwic);
}

MMRESULT waveOutGetDevCapsA(UINT uDeviceID, WAVEOUTCAPSA* pwoc, UINT cbwoc) {
  return Layer().GetCaps(false, uDeviceID, pwoc, cbwoc);
}

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD dwCallback,
                    DWORD dwInstance, DWORD fdwOpen) {
  // The handle enums have uint32_t beneath them, so Open can fill either kind through one pointer
  // type. A null stays null in the cast and is refused there.
  return Layer().Open(true, reinterpret_cast<uint32_t*>(phwi), uDeviceID, pwfx, dwCallback,
                      dwInstance, fdwOpen);
}

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD dwCallback,
                     DWORD dwInstance, DWORD fdwOpen) {
  return Layer().Open(false, reinterpret_cast<uint32_t*>(phwo), uDeviceID, pwfx, dwCallback,
                      dwInstance, fdwOpen);
}

// The flag must match the kind of handle: Find refuses an output handle's number here with
// MMSYSERR_INVALHANDLE.
MMRESULT waveInClose(HWAVEIN hwi) {
  return Layer().Close(true, hwi);
}
MMRESULT waveOutClose(HWAVEOUT hwo) {
  return Layer().Close(false, hwo);
}

MMRESULT waveInMessage(HWAVEIN hwi, UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2) {
  return Layer().Message(true, hwi, uMsg, dw1, dw2);
}

MMRESULT waveOutMessage(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2) {
  return Layer().Message(false, hwo, uMsg, dw1, dw2);
}
