#!/usr/bin/env bash
# The input mixer's metering on a real display: the manager with its input
# mixer open on four cards (16 meters) beside the floor, a minimal Qt
# program that does the same work (bench_metering_floor), both on one
# virtual X server against one simulated card whose input signals change
# like music. After a warm-up, both programs' CPU time is measured over
# the same interval and printed.
#
#   bench/metering.sh [SECONDS]      (default 25; build/ or TARVOX_BUILD_DIR)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-25}
bin="${TARVOX_BUILD_DIR:-$top/build}/bin"
for p in tarvox95 tarvoxsim bench_metering_floor; do
  [ -x "$bin/$p" ] || { echo "$bin/$p is missing: build it first" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  TARVOX_ROOT="$work/root" "$bin/tarvoxsim" stop >/dev/null 2>&1 || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 300); do
  grep -q . "$work/display" 2>/dev/null && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$work/display")"
export TARVOX_ROOT="$work/root" TARVOX_DESKTOP=qt QT_QPA_PLATFORM=xcb
xdo() { timeout 15 xdotool "$@"; }

printf 'cards = 4\n' >"$work/machine.txt"
"$bin/tarvoxsim" install >/dev/null
"$bin/tarvoxsim" start "$work/machine.txt" >/dev/null

# The manager, its control window and the input mixer, widened to show
# all four cards' strips.
"$bin/tarvox95" 2>/dev/null &
manager=$!
pids+=($manager)
icon=$(xdo search --sync --onlyvisible --name '^Einstellungen' | head -n1)
xdo mousemove --window "$icon" 20 20 click --repeat 2 --delay 100 1
control=$(xdo search --sync --onlyvisible --name '^Tarvo 4 Midi  Manager$' | head -n1)
xdo mousemove --window "$control" 30 12 click 1
mixer=$(xdo search --sync --onlyvisible --name '^Tarvo 4-M Inputs$' | head -n1)
xdo windowmove "$mixer" 0 150 windowsize "$mixer" 675 491

"$bin/bench_metering_floor" 2>/dev/null &
floor=$!
pids+=($floor)
xdo search --sync --onlyvisible --name '^Metering floor$' >/dev/null

# Music-like signals: every 125 ms four of the sixteen inputs take a new
# level, loud more often than quiet, from full scale down to -40 dB.
levels=(32767 29204 26028 23197 20675 18426 16422 13045 10362 6554 3277 1036 328)
music() {
  while :; do
    for _ in 1 2 3 4; do
      "$bin/tarvoxsim" signal $((RANDOM % 4 + 1)) $((RANDOM % 4 + 1)) \
        "${levels[$((RANDOM % ${#levels[@]}))]}" >/dev/null
    done
    sleep 0.125
  done
}
music &
pids+=($!)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
sleep 3
m0=$(ticks $manager)
f0=$(ticks $floor)
sleep "$seconds"
m1=$(ticks $manager)
f1=$(ticks $floor)
metering=$("$bin/tarvoxsim" dump | grep -c '"metering": true')

hz=$(getconf CLK_TCK)
awk -v m=$((m1 - m0)) -v f=$((f1 - f0)) -v hz="$hz" -v s="$seconds" -v on="$metering" 'BEGIN {
  printf "input mixer metering, 4 cards, 16 meters, %d s on Xvfb (%d pairs metering)\n", s, on
  printf "  manager (tarvox95)            %6.2f s CPU  %5.1f %% of a core\n", m / hz, 100 * m / hz / s
  printf "  floor (bench_metering_floor)  %6.2f s CPU  %5.1f %% of a core\n", f / hz, 100 * f / hz / s
  if (f > 0) printf "  manager / floor               %6.2f  (target 1.5 or less)\n", m / f
}'
