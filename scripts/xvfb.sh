# Sourced by the scripts that run the programs on a virtual X server: a
# work folder, the processes started (stopped last first when the script
# ends, the card with them) and the X server itself. Needs $bin.
#
#   . "$top/scripts/xvfb.sh"
#   start_xvfb 1280x1024     # sets $display (":N") and $xserver

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    # A process a benchmark stopped ends only once it runs again.
    kill -CONT "${pids[i]}" 2>/dev/null || true
  done
  TARVOX_ROOT="$work/root" "$bin/tarvoxsim" stop >/dev/null 2>&1 || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
  xserver=$!
  pids+=($xserver)
  for _ in $(seq 300); do
    grep -q . "$work/display" 2>/dev/null && break
    sleep 0.1
  done
  if ! grep -q . "$work/display"; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  display=":$(head -n1 "$work/display")"
}
