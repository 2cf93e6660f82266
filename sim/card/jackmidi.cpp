#include "sim/card/jackmidi.h"

#include "sim/card/midisplit.h"

#include <algorithm>

namespace {

constexpr size_t HeaderBytes = 24;
constexpr size_t LargestRecordBytes = 12;
constexpr size_t SmallestRecordBytes = 8;
// Events of up to this many bytes keep them in their record.
constexpr size_t InlineBytes = 4;

} // namespace

TJackMidiPath::TJackMidiPath(size_t bufferBytes)
    : BufferBytes(bufferBytes), Scratch(std::max<size_t>(bufferBytes, 3)) {}

size_t TJackMidiPath::MaxEvents(size_t bufferBytes) {
  return bufferBytes < HeaderBytes ? 0 : (bufferBytes - HeaderBytes) / LargestRecordBytes;
}

bool TJackMidiPath::Check(void* buffer, uint32_t count, uint32_t index, jack_nframes_t frames,
                          jack_nframes_t after, jack_midi_event_t& event) const {
  if (jack_midi_event_get(&event, buffer, index) != 0)
    return false;
  // As offsets from the buffer's start, taken from addresses: a place
  // another client wrote may point anywhere.
  uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
  uintptr_t data = reinterpret_cast<uintptr_t>(event.buffer);
  if (event.size == 0 || data < start || event.time >= frames || event.time < after)
    return false;
  size_t at = data - start;
  // A small event's bytes lie in the records, a larger one's beyond them
  // (however large the records are), and both within the buffer.
  bool inRecord = event.size <= InlineBytes;
  size_t from = inRecord ? HeaderBytes : HeaderBytes + SmallestRecordBytes * count;
  size_t to = inRecord ? HeaderBytes + LargestRecordBytes * count : BufferBytes;
  return at >= from && at <= to && event.size <= to - at;
}

void TJackMidiPath::Pass(void* from, void* to, jack_nframes_t frames, const TMidiFilter& filter) {
  jack_midi_clear_buffer(to);
  uint32_t count = jack_midi_get_event_count(from);
  if (count > MaxEvents(BufferBytes))
    return;
  jack_midi_event_t event;
  jack_nframes_t after = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!Check(from, count, i, frames, after, event))
      return;
    after = event.time;
  }
  // Checked again as each is read: the client that wrote the buffer may
  // still be writing into it.
  after = 0;
  for (uint32_t i = 0; i < count && Check(from, count, i, frames, after, event); ++i) {
    after = event.time;
    Midi::SplitMessages(event.buffer, event.size, Scratch.data(),
                        [&](const uint8_t* message, size_t size) {
                          if (MidiPasses(filter, message, size))
                            jack_midi_event_write(to, event.time, message, size);
                        });
  }
}
