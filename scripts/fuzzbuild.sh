# Configures and builds the fuzz harnesses with clang in the given folder.
# Sourced by test.sh and fuzz.sh. Answers non-zero, with the reason, where
# clang with libFuzzer is not installed, so that callers can pass over the
# fuzzing.
tarvox_fuzz_build() {
  local dir=$1
  if ! command -v clang++ >/dev/null; then
    echo "clang++ is not installed: no fuzzing (apt-get install ${TARVOX_FUZZ_PACKAGES[*]})"
    return 1
  fi
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$probe/probe.cpp"
  if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
    rm -rf "$probe"
    echo "clang++ has no libFuzzer runtime: no fuzzing (apt-get install ${TARVOX_FUZZ_PACKAGES[*]})"
    return 1
  fi
  rm -rf "$probe"
  local top
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTARVOX_FUZZ=ON -DTARVOX_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
  ninja -C "$dir" fuzzers
}
