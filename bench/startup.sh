#!/usr/bin/env bash
# The manager's start, from the program's start to its icon: headless (to
# the icon's trace line) and on a virtual X server without a notification
# area (to its icon window being mapped), beside the floor, a minimal Qt
# program showing a small window (bench_start_floor), in interleaved runs
# on a machine with two cards; and on the virtual X server with a session
# bus whose notification host comes later (none owns the watcher's name
# yet) and with one whose watcher owns its name and never answers. Prints
# every run, then the medians with the spread, the CPU time the program took
# to get there, and the memory it holds then.
#
#   bench/startup.sh [RUNS]      (default 5; build/ or TARVOX_BUILD_DIR)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
bin="${TARVOX_BUILD_DIR:-$top/build}/bin"
for p in tarvox95 tarvoxsim bench_start_to_icon bench_start_floor tarvox_notifierwatcher; do
  [ -x "$bin/$p" ] || { echo "$bin/$p is missing: build it first" >&2; exit 1; }
done

. "$top/scripts/xvfb.sh"
start_xvfb 1024x768
export TARVOX_ROOT="$work/root" QT_QPA_PLATFORM=xcb
"$bin/tarvoxsim" install >/dev/null
"$bin/tarvoxsim" start >/dev/null
# Two session buses: one without a host yet, one with a watcher that never
# answers.
bus() {
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/$1" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q . "$work/$1" 2>/dev/null && break; sleep 0.05; done
}
bus late-bus
bus silent-bus
late_bus=$(head -n1 "$work/late-bus")
silent_bus=$(head -n1 "$work/silent-bus")
DBUS_SESSION_BUS_ADDRESS=$silent_bus "$bin/tarvox_notifierwatcher" --silent &
pids+=($!)
sleep 0.5

measure() { "$bin/bench_start_to_icon" "$@" 2>/dev/null || echo "- - - -"; }
# A round that is not counted: a fresh X server and cold caches answer the
# first programs slowly.
DISPLAY=$display TARVOX_DESKTOP=qt measure --window Einstellungen -- "$bin/tarvox95" >/dev/null
DISPLAY=$display measure --window "Start floor" -- "$bin/bench_start_floor" >/dev/null
# One line per run: the three measurements, each "ms KiB qt cpu-ms".
: >"$work/results"
for run in $(seq "$runs"); do
  headless=$(DISPLAY= TARVOX_DESKTOP=headless measure --trace trayicon-add -- "$bin/tarvox95")
  shown=$(DISPLAY=$display TARVOX_DESKTOP=qt measure --window Einstellungen -- "$bin/tarvox95")
  floor=$(DISPLAY=$display measure --window "Start floor" -- "$bin/bench_start_floor")
  late=$(DBUS_SESSION_BUS_ADDRESS=$late_bus DISPLAY=$display TARVOX_DESKTOP=qt \
    measure --window Einstellungen -- "$bin/tarvox95")
  silent=$(DBUS_SESSION_BUS_ADDRESS=$silent_bus DISPLAY=$display TARVOX_DESKTOP=qt \
    measure --window Einstellungen -- "$bin/tarvox95")
  echo "$headless $shown $floor $late $silent" >>"$work/results"
  read -r h _ _ hc x _ _ xc f _ _ fc l _ _ _ s _ _ _ <<<"$headless $shown $floor $late $silent"
  printf 'run %d: headless %s ms (%s ms CPU), on Xvfb %s ms (%s ms CPU), floor %s ms (%s ms CPU), late host %s ms, silent host %s ms\n' \
    "$run" "$h" "$hc" "$x" "$xc" "$f" "$fc" "$l" "$s"
done

# The median, lowest and highest of a column of the results.
stat() {
  awk -v col="$1" '$col != "-" { print $col }' "$work/results" | sort -n | awk '
    { v[NR] = $1 }
    END { if (NR == 0) { print "- - -"; exit }
          printf "%.1f %.1f %.1f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2,
                 v[1], v[NR] }'
}
echo "start to icon, $runs interleaved runs (median, lowest-highest):"
for kind in 0 1 2 3 4; do
  read -r ms lo hi <<<"$(stat $((4 * kind + 1)))"
  read -r kib _ _ <<<"$(stat $((4 * kind + 2)))"
  read -r cpu clo chi <<<"$(stat $((4 * kind + 4)))"
  qt=$(awk -v col=$((4 * kind + 3)) '$col == 1 { q = 1 } END { print q ? "Qt loaded" : "no Qt" }' \
    "$work/results")
  label=("manager, headless" "manager on Xvfb" "floor on Xvfb" "host comes later" "host never answers")
  printf '  %-19s %6s ms (%s-%s)  CPU %5s ms (%s-%s)  %6s KiB resident  %s\n' "${label[kind]}" \
    "$ms" "$lo" "$hi" "$cpu" "$clo" "$chi" "$kib" "$qt"
done
# The manager against the floor of the same run, which saw the same load.
ratio() {
  awk -v col="$1" '$col != "-" && $9 != "-" && $9 > 0 { print $col / $9 }' "$work/results" |
    sort -n | awk -v what="$2" '
    { v[NR] = $1 }
    END { if (NR == 0) exit
          printf "  %s / floor of the same run: median %.2f (%.2f-%.2f)  (target 1.15 or less)\n", what,
                 NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'
}
ratio 5 "manager on Xvfb"
ratio 13 "host comes later"
ratio 17 "host never answers"
