#!/usr/bin/env bash
# The card on JACK under load: four cards (64 audio and 32 MIDI ports) on a
# dummy JACK server at 48 kHz with 64-frame periods, both mixers metering
# (every pair's meter on and read ten times a second), beside a plain
# pass-through of the same ports (four clients, each input copied to an
# output) on a second server of the same kind, both running at once. Over
# the same interval it prints each server's DSP load (mean and highest, as
# JACK reports it) and xruns, and the CPU time the card daemon and the
# pass-through took; then the monitoring path's latency in frames, measured
# with the test client. With "moving", every pair's gain and volume change
# each 10 ms besides, so that the card ramps all the time.
#
#   bench/jack_load.sh [SECONDS] [moving]   (default 60; build/ or TARVOX_BUILD_DIR)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
moving=${2:-}
[ -z "$moving" ] || [ "$moving" = moving ] || { echo "usage: $0 [SECONDS] [moving]" >&2; exit 2; }
bin="${TARVOX_BUILD_DIR:-$top/build}/bin"
for p in tarvoxsim bench_jack_load; do
  [ -x "$bin/$p" ] || { echo "$bin/$p is missing: build it first" >&2; exit 1; }
done
command -v jackd >/dev/null || { echo "jackd is missing (scripts/deps.sh: jackd2)" >&2; exit 1; }

work=$(mktemp -d)
# Fixed names: JACK keeps a killed server's place in its registry (eight
# places in all) until a server of the same name starts again.
card_server="tarvox_bench_card"
pass_server="tarvox_bench_pass"
servers=()
clients=()
cleanup() {
  # The clients, the card, then the servers, and what they leave in /dev/shm.
  kill "${clients[@]}" 2>/dev/null || true
  TARVOX_ROOT="$work/root" "$bin/tarvoxsim" stop >/dev/null 2>&1 || true
  wait "${clients[@]}" 2>/dev/null || true
  kill "${servers[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f /dev/shm/*"_${card_server}_"* /dev/shm/*"_${pass_server}_"*
  rm -rf "$work"
}
trap cleanup EXIT

# Whether a server takes clients, within a few seconds.
up() {
  for _ in $(seq 50); do
    "$bin/bench_jack_load" watch 0 "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
# The servers run in real time as on a studio machine where the system lets
# them, else without.
mode=realtime
for server in "$card_server" "$pass_server"; do
  jackd -n "$server" -d dummy -r 48000 -p 64 >/dev/null 2>&1 &
  servers+=($!)
done
if ! up "$card_server" || ! up "$pass_server"; then
  kill "${servers[@]}" 2>/dev/null || true
  wait "${servers[@]}" 2>/dev/null || true
  servers=()
  mode=non-realtime
  for server in "$card_server" "$pass_server"; do
    jackd --no-realtime -n "$server" -d dummy -r 48000 -p 64 >/dev/null 2>&1 &
    servers+=($!)
  done
  up "$card_server" && up "$pass_server" || { echo "jackd did not start" >&2; exit 1; }
fi

export TARVOX_ROOT="$work/root"
printf 'engine = jack\njack.server = %s\ncards = 4\n' "$card_server" >"$work/machine.txt"
"$bin/tarvoxsim" install >/dev/null
"$bin/tarvoxsim" start "$work/machine.txt"
card=$(cat "$TARVOX_ROOT/run/card.pid")
"$bin/bench_jack_load" meter 4 $moving &
clients+=($!)
"$bin/bench_jack_load" passthrough "$pass_server" &
pass=$!
clients+=($pass)
sleep 2

# CPU time of a process so far, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
card0=$(ticks "$card")
pass0=$(ticks "$pass")
# One watcher per server: libjack keeps one server's load per process.
"$bin/bench_jack_load" watch "$seconds" "$card_server" >"$work/watch.card" &
watch_card=$!
"$bin/bench_jack_load" watch "$seconds" "$pass_server" >"$work/watch.pass"
wait "$watch_card"
card1=$(ticks "$card")
pass1=$(ticks "$pass")
hz=$(getconf CLK_TCK)
# The share of one core that the ticks from $1 to $2 are over the interval.
percent() { awk -v a="$1" -v b="$2" -v hz="$hz" -v s="$seconds" 'BEGIN { print (b - a) * 100 / hz / s }'; }

read -r _ card_dsp card_max card_xruns card_median < <(tr '=' ' ' <"$work/watch.card" | awk '{ print $1, $3, $5, $7, $9 }')
read -r _ pass_dsp pass_max pass_xruns pass_median < <(tr '=' ' ' <"$work/watch.pass" | awk '{ print $1, $3, $5, $7, $9 }')
echo "over $seconds s, 48 kHz, 64-frame periods, $mode servers${moving:+, faders moving}:"
printf '  card (4 cards, metering): DSP load %6s %% (median %6s %%, highest %6s %%), xruns %s, CPU %5.2f %% of a core\n' \
  "$card_dsp" "$card_median" "$card_max" "$card_xruns" "$(percent "$card0" "$card1")"
printf '  pass-through, same ports: DSP load %6s %% (median %6s %%, highest %6s %%), xruns %s, CPU %5.2f %% of a core\n' \
  "$pass_dsp" "$pass_median" "$pass_max" "$pass_xruns" "$(percent "$pass0" "$pass1")"
awk -v c="$card_dsp" -v p="$pass_dsp" -v cm="$card_median" -v pm="$pass_median" 'BEGIN {
  if (p > 0 && pm > 0) printf "  DSP load of the card / pass-through: %.2f (medians: %.2f)\n", c / p, cm / pm }'
"$bin/bench_jack_load" latency "$card_server"
