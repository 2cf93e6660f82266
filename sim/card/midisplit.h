// The MIDI messages one event holds. A JACK MIDI event should be one whole
// message, but a client may pack several into one, put a real-time byte
// before or inside a message, or leave out repeated status bytes as on a
// cable. The card splits such an event into its messages, so that each is
// filtered on its own and passed as an event of its own:
//
// - a real-time byte (0xF8 to 0xFF) is a message by itself, wherever it
//   stands; the message it interrupts goes on after it;
// - a channel message's status byte holds for the data bytes that follow
//   it (running status), until another status byte other than a real-time
//   one; data bytes with no such status before them in the event are
//   dropped;
// - a System Exclusive message runs from 0xF0 to its 0xF7, or up to the
//   next status byte or the end of the event when its end is missing;
// - a message whose data bytes are missing at the next status byte or the
//   event's end is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Midi {

// How many data bytes a message of this status byte (0x80 to 0xFF) has;
// -1 for System Exclusive, which runs to its end.
constexpr int DataBytes(uint8_t status) {
  if (status < 0xF0)
    return (status & 0xE0) == 0xC0 ? 1 : 2; // program change and channel aftertouch: 1
  constexpr int8_t system[16] = {-1, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return system[status - 0xF0];
}

// Hands emit(bytes, size) each whole message of the event's bytes, in the
// order they end. scratch has room for size bytes, and at least 3; the
// bytes handed over live until the next call of emit.
template <class TEmit>
void SplitMessages(const uint8_t* bytes, size_t size, uint8_t* scratch, TEmit&& emit) {
  uint8_t running = 0; // the channel status that data bytes follow, or 0
  size_t have = 0;     // bytes of the message under way in scratch
  size_t need = 0;     // how many it takes; 0 for System Exclusive
  for (size_t at = 0; at < size; ++at) {
    uint8_t byte = bytes[at];
    if (byte >= 0xF8) {
      emit(&bytes[at], size_t(1));
      continue;
    }
    if (byte >= 0x80) {
      bool exclusive = have > 0 && need == 0;
      if (exclusive && byte == 0xF7) {
        scratch[have++] = byte;
        emit(static_cast<const uint8_t*>(scratch), have);
        have = 0;
        continue;
      }
      if (exclusive)
        emit(static_cast<const uint8_t*>(scratch), have); // its end is missing
      have = 0;
      int data = DataBytes(byte);
      running = byte < 0xF0 ? byte : 0;
      if (data == 0) {
        emit(&bytes[at], size_t(1));
        continue;
      }
      scratch[have++] = byte;
      need = data < 0 ? 0 : size_t(1 + data);
      continue;
    }
    if (have == 0) {
      if (running == 0)
        continue; // no status to follow
      scratch[have++] = running;
      need = size_t(1 + DataBytes(running));
    }
    scratch[have++] = byte;
    if (have == need) {
      emit(static_cast<const uint8_t*>(scratch), have);
      have = 0;
    }
  }
  if (have > 0 && need == 0)
    emit(static_cast<const uint8_t*>(scratch), have);
}

} // namespace Midi
