#!/usr/bin/env bash
# Runs the simulated machine: lays the driver installation into the
# machine's root (TARVOX_ROOT, default ~/.local/share/tarvox), starts the
# card with its two default cards, and runs the card manager until it ends.
# The card stops with it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
tarvox_need_packages "${TARVOX_BUILD_PACKAGES[@]}"

build="$top/build"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
ninja -C "$build" tarvox95 tarvoxsim rundll tarvox_drv >/dev/null
bin="$build/bin"

"$bin/tarvoxsim" install
started=0
if "$bin/tarvoxsim" start; then
  started=1
fi
trap '[ $started = 1 ] && "$bin/tarvoxsim" stop' EXIT
"$bin/tarvox95"
