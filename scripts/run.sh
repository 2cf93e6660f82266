#!/usr/bin/env bash
# Runs the simulated machine: lays the driver installation into the
# machine's root (TARVOX_ROOT, default ~/.local/share/tarvox) and starts the
# machine's session, which starts the card (with its two default cards, or
# as the machine description MACHINE says) and the card manager from the
# registry's Run key, as at log-on. The session runs until Ctrl+C, which
# ends the manager and stops the card; a restart asked for by a program
# (tarvoxui) starts the session again.
#
#   scripts/run.sh [MACHINE]      e.g. sim/machines/jack.txt: the cards on JACK
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
tarvox_need_packages "${TARVOX_BUILD_PACKAGES[@]}"

build="$top/build"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
ninja -C "$build" tarvox95 tarvoxui tarvoxsim rundll tarvox_drv >/dev/null
bin="$build/bin"

machine=()
if [ $# -gt 0 ]; then
  machine=("$(realpath "$1")")
fi
"$bin/tarvoxsim" install
exec "$bin/tarvoxsim" session "${machine[@]}"
