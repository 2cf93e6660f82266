#!/usr/bin/env bash
# Builds everything and runs every test: once as built, once with
# AddressSanitizer and UndefinedBehaviorSanitizer; then runs each fuzz
# harness for a short, fixed number of runs (built with clang, passed over
# with a message where clang with libFuzzer is missing). The desktop smoke
# tests start their own virtual X server, and the JACK tests their own JACK
# server, so neither a display nor a sound server is needed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
. "$top/scripts/fuzzbuild.sh"
tarvox_need_packages "${TARVOX_BUILD_PACKAGES[@]}" "${TARVOX_DESKTOP_PACKAGES[@]}" \
  "${TARVOX_SOUND_PACKAGES[@]}"

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

echo "== build and test"
run_suite "$top/build"
echo "== build and test with sanitizers"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp" \
  run_suite "$top/build-sanitize" -DTARVOX_SANITIZE=ON -DTARVOX_BENCHMARKS=OFF
echo "== fuzz regression"
if tarvox_need_packages "${TARVOX_FUZZ_PACKAGES[@]}" && tarvox_fuzz_build "$top/build-fuzz"; then
  (cd "$top/build-fuzz" && ctest -L fuzz --output-on-failure -j "$jobs" --timeout 300)
else
  echo "the fuzz regression was passed over"
fi
