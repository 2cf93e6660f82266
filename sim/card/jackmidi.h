// A card's MIDI on JACK: the events of an input port's buffer, which any
// client of the server may have written (and overwritten after writing),
// checked, split into their messages (sim/card/midisplit.h), filtered and
// written to an output port's buffer.
//
// Every event is checked against the buffer before a byte of it is read:
// its record lies within the buffer, its bytes in the records (an event of
// up to 4 bytes) or between the records and the buffer's end (a larger
// one), it has at least one byte, and its time lies within the cycle and
// not before the event before it. A buffer with an event that does not add
// up passes nothing that cycle.
// Pass runs in the process callback: it takes no lock, allocates nothing
// and makes no system call.
#pragma once

#include "sim/card/rules.h"

#include <jack/midiport.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class TJackMidiPath {
public:
  // For buffers of that many bytes (jack_port_type_get_buffer_size).
  explicit TJackMidiPath(size_t bufferBytes);

  // Writes what passes the filter of the events in from to to, which it
  // clears first.
  void Pass(void* from, void* to, jack_nframes_t frames, const TMidiFilter& filter);

  // The most events a buffer of that size can hold: the libraries keep a
  // header of 24 bytes, then a record per event (12 bytes in JACK 2's, 8 in
  // PipeWire's; the larger one counts).
  static size_t MaxEvents(size_t bufferBytes);

private:
  // Whether event index of a buffer of count events adds up; event then
  // holds it.
  bool Check(void* buffer, uint32_t count, uint32_t index, jack_nframes_t frames,
             jack_nframes_t after, jack_midi_event_t& event) const;

  size_t BufferBytes;
  // Where a message is put together, as long as the largest event.
  std::vector<uint8_t> Scratch;
};
