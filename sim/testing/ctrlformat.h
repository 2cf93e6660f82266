// The format that opens one of the card's wave devices in control mode, for
// tests and benchmarks that open control handles as the manager does.
#pragma once

#include "platform/winmm/mmsystem.h"

#pragma pack(push, 1)
struct TControlFormat {
  WAVEFORMATEX Format;
  char Tag[4];
};
#pragma pack(pop)
static_assert(sizeof(TControlFormat) == 22);

inline const TControlFormat ControlFormat = {{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 4},
                                             {'C', 'T', 'R', 'L'}};
