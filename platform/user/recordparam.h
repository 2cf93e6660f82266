// Records passed with a message. lParam has 32 bits, so a message whose
// lParam points at a record on Windows (WM_GETMINMAXINFO,
// WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED) carries a token for the record
// instead. The token stands for the record while the sender holds the
// TRecordParam, which is while the message is being handled.
#pragma once

#include "platform/win/wintypes.h"

class TRecordParam {
public:
  // The record goes with the message msg.
  TRecordParam(UINT msg, void* record);
  ~TRecordParam();
  TRecordParam(const TRecordParam&) = delete;
  TRecordParam& operator=(const TRecordParam&) = delete;

  LPARAM Param() const { return FParam; }

private:
  LPARAM FParam;
};

// The record a token stands for, or nullptr when lParam is no token of a
// record sent with msg.
void* RecordFromParam(UINT msg, LPARAM lParam);
template <class T> T* RecordFromParam(UINT msg, LPARAM lParam) {
  return static_cast<T*>(RecordFromParam(msg, lParam));
}
