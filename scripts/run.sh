#!/usr/bin/env bash
# Runs the simulated machine: builds the programs (not the tests) into
# build-run/, lays the driver installation into the machine's root
# (TARVOX_ROOT, default ~/.local/share/tarvox) and starts the machine's
# session, which starts the card (with its two default cards, or as the
# machine description MACHINE says) and the card manager from the
# registry's Run key, as at log-on. The session runs until Ctrl+C, which
# ends the manager and stops the card; a restart asked for by a program
# (tarvoxui) starts the session again.
#
#   scripts/run.sh [MACHINE]      e.g. sim/machines/jack.txt: the cards on JACK
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"

say() { echo "run.sh: $*"; }

# The manager shows its windows on the desktop; without one it could only
# end at once while the session went on running.
if [ "${TARVOX_DESKTOP:-}" != headless ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    say "there is no display to show the manager on (DISPLAY is not set)." >&2
    say "Run it from a desktop session, or without windows: TARVOX_DESKTOP=headless $0" >&2
    exit 2
  fi
  if [ -z "${WAYLAND_DISPLAY:-}" ] && [[ "$DISPLAY" =~ ^:([0-9]+) ]] &&
    [ ! -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]; then
    say "no X server listens on the display $DISPLAY." >&2
    say "Run it from a desktop session, or without windows: TARVOX_DESKTOP=headless $0" >&2
    exit 2
  fi
fi

tarvox_need_packages "${TARVOX_RUN_PACKAGES[@]}"

build="$top/build-run"
say "configuring the programs in $build (without the tests)"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$top" -B "$build" -G Ninja -DTARVOX_TESTS=OFF -DTARVOX_BENCHMARKS=OFF "${launcher[@]}" \
  >/dev/null
say "building tarvox95, tarvoxui, tarvoxsim and the driver (the first time takes a few minutes)"
ninja -C "$build" tarvox95 tarvoxui tarvoxsim rundll tarvox_drv tarvox_icons
bin="$build/bin"

machine=()
if [ $# -gt 0 ]; then
  machine=("$(realpath "$1")")
fi
root=${TARVOX_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/tarvox}
say "laying the driver installation into the machine at $root"
"$bin/tarvoxsim" install
say "starting the machine's session: the card, then the manager (Ctrl+C ends both)"
exec "$bin/tarvoxsim" session "${machine[@]}"
