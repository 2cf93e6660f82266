#!/usr/bin/env bash
# Runs the fuzz harnesses for longer than the tests do, by hand:
#
#   scripts/fuzz.sh [-n RUNS | -t SECONDS] [-j JOBS] [NAME ...]
#
# NAME is a harness of fuzz/ (registry, profile, description, command_text,
# wire); without one, all of them, one after the other. -n runs each for
# that many executions (default 10000000), -t for that many seconds
# instead; -j runs that many fuzzing processes per harness (default 1).
# The corpus grows in build-fuzz/fuzz/corpus/NAME; what a harness finds is
# kept as build-fuzz/fuzz/findings/NAME-*, and each input found can be run
# again by giving it to the harness: build-fuzz/bin/NAME_fuzz FILE. At the
# end a line per harness gives its executions and findings.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
runs=10000000
seconds=
jobs=1
while getopts "n:t:j:" option; do
  case $option in
  n) runs=$OPTARG ;;
  t) seconds=$OPTARG ;;
  j) jobs=$OPTARG ;;
  *) sed -n '2,14p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(registry profile description command_text wire)

. "$top/scripts/deps.sh"
. "$top/scripts/fuzzbuild.sh"
tarvox_need_packages "${TARVOX_FUZZ_PACKAGES[@]}"
tarvox_fuzz_build "$build" || exit 1
# libFuzzer writes the logs of its jobs into the working folder.
mkdir -p "$build/fuzz"
cd "$build/fuzz"

summary=()
for name in "${names[@]}"; do
  harness="$build/bin/${name}_fuzz"
  [ -x "$harness" ] || { echo "no harness named $name" >&2; exit 2; }
  corpus="$build/fuzz/corpus/$name"
  findings="$build/fuzz/findings"
  log="$build/fuzz/$name.log"
  mkdir -p "$corpus" "$findings"
  limit=(-runs="$runs")
  [ -z "$seconds" ] || limit=(-max_total_time="$seconds")
  echo "== $name (${limit[*]}, $jobs job(s)); log in $log"
  before=$(find "$findings" -name "$name-*" | wc -l)
  set +e
  if [ "$jobs" -gt 1 ]; then
    # Each job runs the limit on its own and shares the corpus.
    "$harness" "${limit[@]}" -max_len=4096 -artifact_prefix="$findings/$name-" \
      -jobs="$jobs" -workers="$jobs" "$corpus" "$top/fuzz/corpus/$name" >"$log" 2>&1
  else
    "$harness" "${limit[@]}" -max_len=4096 -artifact_prefix="$findings/$name-" \
      "$corpus" "$top/fuzz/corpus/$name" >"$log" 2>&1
  fi
  status=$?
  set -e
  [ "$jobs" -gt 1 ] && cat fuzz-*.log >>"$log" 2>/dev/null && rm -f fuzz-*.log
  executions=$(grep -hoE '^Done [0-9]+ runs' "$log" | awk '{s += $2} END {print s + 0}')
  found=$(($(find "$findings" -name "$name-*" | wc -l) - before))
  summary+=("$name: $executions executions, $found finding(s), exit $status")
done
echo "== summary"
printf '%s\n' "${summary[@]}"
