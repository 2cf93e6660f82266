#!/usr/bin/env bash
# The mixers' metering on a real display: the manager with both mixers
# open on four cards (32 meters; the first output pair of each card plays
# the card's first input pair, armed for recording and live) beside the
# floor, a minimal Qt program that does the same work
# (bench_metering_floor), both on one virtual X server against one
# simulated card whose signals change like music. After a warm-up, both
# programs' CPU time is measured over the same interval and printed, with
# the X server's. "input" measures the input mixer alone (16 meters).
# "manager" or "floor" as third word runs that program alone, so that the
# X server's CPU is its own. With TARVOX_STRACE=1 each program's system
# calls over the interval are counted too (strace slows the programs: take
# the CPU figures from runs without it).
#
#   bench/metering.sh [SECONDS] [both|input] [both|manager|floor]
#                              (default 25 both both; build/ or TARVOX_BUILD_DIR)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-25}
mixers=${2:-both}
programs=${3:-both}
case "$mixers" in both | input) ;; *) echo "mixers: both or input, not '$mixers'" >&2; exit 2 ;; esac
case "$programs" in
  both | manager | floor) ;;
  *) echo "programs: both, manager or floor, not '$programs'" >&2; exit 2 ;;
esac
bin="${TARVOX_BUILD_DIR:-$top/build}/bin"
for p in tarvox95 tarvoxsim bench_metering_floor; do
  [ -x "$bin/$p" ] || { echo "$bin/$p is missing: build it first" >&2; exit 1; }
done

. "$top/scripts/xvfb.sh"
start_xvfb 1400x1100
export DISPLAY=$display
export TARVOX_ROOT="$work/root" TARVOX_DESKTOP=qt QT_QPA_PLATFORM=xcb
xdo() { timeout 15 xdotool "$@"; }

printf 'cards = 4\n' >"$work/machine.txt"
"$bin/tarvoxsim" install >/dev/null
"$bin/tarvoxsim" start "$work/machine.txt" >/dev/null

# Inputs 1-2 of each card on its outputs 1-2 while they record.
if [ "$mixers" = both ]; then
  for card in 1 2 3 4; do "$bin/tarvoxsim" monitor $card 1 0x00000001 >/dev/null; done
fi

# The manager, its control window and the mixers, widened to show all four
# cards' strips.
"$bin/tarvox95" 2>/dev/null &
manager=$!
pids+=($manager)
icon=$(xdo search --sync --onlyvisible --name '^Einstellungen' | head -n1)
xdo mousemove --window "$icon" 20 20 click --repeat 2 --delay 100 1
control=$(xdo search --sync --onlyvisible --name '^Tarvo 4 Midi  Manager$' | head -n1)
xdo mousemove --window "$control" 30 12 click 1
mixer=$(xdo search --sync --onlyvisible --name '^Tarvo 4-M Inputs$' | head -n1)
xdo windowmove "$mixer" 0 130 windowsize "$mixer" 675 491
floor_args=()
if [ "$mixers" = both ]; then
  xdo mousemove --window "$control" 30 31 click 1
  outputs=$(xdo search --sync --onlyvisible --name '^Tarvo 4-M Outputs$' | head -n1)
  xdo windowmove "$outputs" 700 130 windowsize "$outputs" 675 559
  # The inputs record: the armed routing goes live.
  for card in 1 2 3 4; do "$bin/tarvoxsim" event $card 1 0x04 >/dev/null; done
  floor_args=(--outputs)
fi

"$bin/bench_metering_floor" "${floor_args[@]}" 2>/dev/null &
floor=$!
pids+=($floor)
floorwin=$(xdo search --sync --onlyvisible --name '^Metering floor$' | head -n1)
xdo windowmove "$floorwin" 0 720
# One program alone: the other no longer draws. The floor ends; the manager
# is only stopped, since at its end it would turn the card's metering off,
# the floor's too.
case "$programs" in
  manager) kill $floor && wait $floor 2>/dev/null || true ;;
  floor) kill -STOP $manager ;;
esac

# Music-like signals: every 125 ms four of the sixteen inputs (and, with
# both mixers, four of the sixteen outputs' playback) take a new level,
# loud more often than quiet, from full scale down to -40 dB.
levels=(32767 29204 26028 23197 20675 18426 16422 13045 10362 6554 3277 1036 328)
music() {
  while :; do
    for _ in 1 2 3 4; do
      "$bin/tarvoxsim" signal $((RANDOM % 4 + 1)) $((RANDOM % 4 + 1)) \
        "${levels[$((RANDOM % ${#levels[@]}))]}" >/dev/null
      if [ "$mixers" = both ]; then
        "$bin/tarvoxsim" playback $((RANDOM % 4 + 1)) $((RANDOM % 4 + 1)) \
          "${levels[$((RANDOM % ${#levels[@]}))]}" >/dev/null
      fi
    done
    sleep 0.125
  done
}
music &
pids+=($!)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
sleep 3
straced=()
if [ "${TARVOX_STRACE:-0}" = 1 ]; then
  for p in manager floor; do
    [ "$programs" = both ] || [ "$programs" = $p ] || continue
    timeout -s INT "$seconds" strace -c -f -q -p "${!p}" -o "$work/strace.$p" &
    straced+=($!)
  done
fi
m0=$(ticks $manager)
f0=$(ticks $floor)
x0=$(ticks $xserver)
sleep "$seconds"
m1=$(ticks $manager)
f1=$(ticks $floor)
x1=$(ticks $xserver)
for p in "${straced[@]}"; do wait "$p" 2>/dev/null || true; done
dump=$("$bin/tarvoxsim" dump)
metering=$(grep -c '"metering": true' <<<"$dump" || true)
live=$(grep -c '"routed": true' <<<"$dump" || true)
if [ "$mixers" = both ]; then
  what="both mixers' metering, 4 cards, 32 meters"
else
  what="input mixer metering, 4 cards, 16 meters"
fi

hz=$(getconf CLK_TCK)
awk -v m=$((m1 - m0)) -v f=$((f1 - f0)) -v x=$((x1 - x0)) -v hz="$hz" -v s="$seconds" \
  -v on="$metering" -v live="$live" -v what="$what" -v programs="$programs" 'BEGIN {
  printf "%s, %d s on Xvfb (%d pairs metering, %d routed live)\n", what, s, on, live
  if (programs != "floor")
    printf "  manager (tarvox95)            %6.2f s CPU  %5.1f %% of a core\n", m / hz, 100 * m / hz / s
  if (programs != "manager")
    printf "  floor (bench_metering_floor)  %6.2f s CPU  %5.1f %% of a core\n", f / hz, 100 * f / hz / s
  printf "  X server (%s)%*s%6.2f s CPU  %5.1f %% of a core\n", programs, 19 - length(programs), "",
    x / hz, 100 * x / hz / s
  if (programs == "both" && f > 0)
    printf "  manager / floor               %6.2f  (target 1.2 or less)\n", m / f
}'
# The system calls a second, the most frequent first.
for p in manager floor; do
  [ -s "$work/strace.$p" ] || continue
  calls=$(awk -v s="$seconds" '$NF != "total" && $4 ~ /^[0-9]+$/ { printf "%d %s\n", $4 / s, $NF }' \
    "$work/strace.$p" | sort -rn)
  total=$(awk '{ t += $1 } END { print t + 0 }' <<<"$calls")
  printf "  %s system calls: %d a second:" "$p" "$total"
  head -n6 <<<"$calls" | awk '{ printf " %s %d", $2, $1 } END { printf "\n" }'
done
