#!/usr/bin/env bash
# Takes the README's screenshots: runs the manager against the simulated
# card, the about box and the remover on a virtual X server, opens the
# windows with real input, and captures them as the platform painted them
# into docs/screenshots/. Without a window manager the windows have no frames:
# what is captured is their client areas. TARVOX_BUILD_DIR names another
# build folder than build/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
tarvox_need_packages "${TARVOX_BUILD_PACKAGES[@]}" "${TARVOX_DESKTOP_PACKAGES[@]}" imagemagick \
  trayer

build="${TARVOX_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
ninja -C "$build" tarvox95 tarvoxui desktop_smoke_host tarvoxsim rundll tarvox_drv >/dev/null
bin="$build/bin"
out="$top/docs/screenshots"
mkdir -p "$out"

. "$top/scripts/xvfb.sh"
start_xvfb 1280x1024
export DISPLAY=$display
export TARVOX_ROOT="$work/root" TARVOX_DESKTOP=qt

xdo() { timeout 15 xdotool "$@"; }
# Waits for a window to show and to be painted, and captures it.
capture() {
  local window
  window=$(xdo search --sync --onlyvisible --name "$1" | head -n1)
  sleep 0.5
  import -window "$window" "$out/$2"
  echo "$out/$2"
}

"$bin/tarvoxsim" install >/dev/null
# First a card that failed to start: the manager says so in a message box.
printf 'cards = 2\nstates = 1 1 -25 0 0\n' >"$work/failing.txt"
"$bin/tarvoxsim" start "$work/failing.txt" >/dev/null
"$bin/tarvox95" &
pids+=($!)
box=$(xdo search --sync --onlyvisible --name 'Initialisierungsfehler$' | head -n1)
capture 'Initialisierungsfehler$' message-box.png
xdo windowfocus --sync "$box"
xdo key Return
xdo search --sync --onlyvisible --name '^Einstellungen' >/dev/null
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true
"$bin/tarvoxsim" stop >/dev/null

# Two cards; the first port of card 1 with its filters on: note on for
# channels 1 to 4 and 10, a program change on 10, the pitch wheel on 9 to
# 16, active sensing.
cat >"$work/cards.txt" <<'EOF'
cards = 2
[card 1]
word.31 = -1
word.32 = 0x020F0000
word.34 = 0x00000200
word.35 = 0x2000FF00
EOF
"$bin/tarvoxsim" start "$work/cards.txt" >/dev/null
"$bin/tarvox95" &
pids+=($!)
icon=$(xdo search --sync --onlyvisible --name '^Einstellungen' | head -n1)
capture '^Einstellungen' tray-window.png
xdo mousemove --window "$icon" 20 20 click --repeat 2 --delay 100 1
capture '^Tarvo 4 Midi  Manager$' control-window.png

# The input mixer of both cards with lit meters: signals at the inputs, one
# pair's faders apart, one channel muted.
sim() { "$bin/tarvoxsim" "$@" >/dev/null; }
sim signal 1 1 32767; sim signal 1 2 23197; sim signal 1 3 10362; sim signal 1 4 16422
sim signal 2 1 29204; sim signal 2 2 3277; sim signal 2 3 16422; sim signal 2 4 20675
sim gain 1 2 0x50007000
sim mute in 1 2 0xFFFF0000
control=$(xdo search --sync --onlyvisible --name '^Tarvo 4 Midi  Manager$' | head -n1)
xdo mousemove --window "$control" 30 12 click 1
mixer=$(xdo search --sync --onlyvisible --name '^Tarvo 4-M Inputs$' | head -n1)
xdo windowmove "$mixer" 220 0 windowsize "$mixer" 351 491
sleep 1
capture '^Tarvo 4-M Inputs$' input-mixer.png

# The output mixer of both cards: card 1's outputs 1-2 play its inputs 1-2
# while they record, and they record (live, dark red); its outputs 3-4 wait
# for inputs 3-4 to record (armed, red); card 2's outputs 1-2 play its
# inputs 3-4 always (blue). One output muted, one pair's faders apart.
sim monitor 1 1 0x00000001; sim monitor 1 2 0x00010001; sim monitor 2 1 0x00010000
sim playback 1 3 18426; sim playback 1 4 13045; sim playback 2 3 6554; sim playback 2 4 10362
sim volume 2 2 0xC000E000
sim mute out 1 2 0xFFFF0000
xdo mousemove --window "$control" 30 31 click 1
outputs=$(xdo search --sync --onlyvisible --name '^Tarvo 4-M Outputs$' | head -n1)
sim event 1 1 0x04
xdo windowmove "$outputs" 580 0 windowsize "$outputs" 351 559
sleep 1
capture '^Tarvo 4-M Outputs$' output-mixer.png

# The settings of card 1, from the control window's " &Einstellungen": the
# "Audio" page, then the "Midi" page in the matrix view (the tab and the
# view's button at their places in the dialog's client area).
xdo mousemove --window "$control" 30 55 click 1
settings=$(xdo search --sync --onlyvisible --name '^Tarvo 4 Midi Einstellungen Karte #1$' | head -n1)
capture '^Tarvo 4 Midi Einstellungen Karte #1$' settings-audio.png
xdo mousemove --window "$settings" 64 16 click 1
xdo mousemove --window "$settings" 319 129 click 1
sleep 0.5
capture '^Tarvo 4 Midi Einstellungen Karte #1$' settings-midi.png

"$bin/desktop_smoke_host" &
pids+=($!)
host=$(xdo search --sync --onlyvisible --name '^Tarvo 4 Midi Host$' | head -n1)
xdo mousemove --window "$host" 150 120 click 3
xdo search --sync --onlyvisible --name '^system menu$' >/dev/null
xdo key Up Return
capture '^Info$' about-box.png

# The manager's icon in a notification area (an XEmbed one, trayer's, at
# the bottom right), then the input mixer on a display that shows each
# pixel as 2 × 2 device pixels, opened there with real input.
for ((i = ${#pids[@]} - 1; i >= 1; i--)); do
  kill "${pids[i]}" 2>/dev/null || true
  wait "${pids[i]}" 2>/dev/null || true
done
pids=("${pids[0]}")
trayer --edge bottom --align right --widthtype pixel --width 96 --height 28 --SetDockType true \
  --transparent false --tint 0xc0c0c0 >/dev/null 2>&1 &
pids+=($!)
tray=$(xdo search --sync --onlyvisible --class trayer | head -n1)
"$bin/tarvox95" &
pids+=($!)
sleep 2
import -window "$tray" "$out/tray-icon.png"
echo "$out/tray-icon.png"
for ((i = ${#pids[@]} - 1; i >= 1; i--)); do
  kill "${pids[i]}" 2>/dev/null || true
  wait "${pids[i]}" 2>/dev/null || true
done
pids=("${pids[0]}")
rm -f "$TARVOX_ROOT/WINDOWS/tarvoxmix.ini"
QT_SCALE_FACTOR=2 "$bin/tarvox95" &
pids+=($!)
icon=$(xdo search --sync --onlyvisible --name '^Einstellungen' | head -n1)
xdo mousemove --window "$icon" 40 40 click --repeat 2 --delay 100 1
control=$(xdo search --sync --onlyvisible --name '^Tarvo 4 Midi  Manager$' | head -n1)
xdo mousemove --window "$control" 60 24 click 1
mixer=$(xdo search --sync --onlyvisible --name '^Tarvo 4-M Inputs$' | head -n1)
xdo windowmove "$mixer" 440 0
sleep 1
capture '^Tarvo 4-M Inputs$' input-mixer-scale2.png

# The remover during a run, alone on the screen, with the card stopped and
# the card's firmware held in use by another program: the run shows its
# note about the private files at 60 %. The note is moved aside so that the
# window shows whole.
for ((i = ${#pids[@]} - 1; i >= 1; i--)); do
  kill "${pids[i]}" 2>/dev/null || true
  wait "${pids[i]}" 2>/dev/null || true
done
pids=("${pids[0]}")
"$bin/tarvoxsim" stop >/dev/null
flock -s "$TARVOX_ROOT/WINDOWS/SYSTEM/tarvox.bit" sleep 60 &
pids+=($!)
"$bin/tarvoxui" &
pids+=($!)
remover=$!
warning=$(xdo search --sync --onlyvisible --pid "$remover" --name '^Warning$' | head -n1)
xdo windowfocus --sync "$warning"
xdo key y
note=$(xdo search --sync --onlyvisible --pid "$remover" --name '^Info$' | head -n1)
xdo windowmove "$note" 0 0
sleep 1
capture '^Tarvo 4 MidiRemover$' remover-window.png
