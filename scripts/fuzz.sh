#!/usr/bin/env bash
# Fuzzes the path every untrusted image takes (sniffing, probe, decode, list thumbnail and the
# preparation into memory) with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer,
# for SECONDS (default 600), starting from a seed corpus made here. Builds into build-fuzz/;
# the grown corpus stays in build-fuzz/corpus/, anything found in build-fuzz/findings/.
# Not run by CI. Usage: bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"

bash scripts/setup.sh >/dev/null # the libraries' development packages
mapfile -t packages < <(grep -v '^#' scripts/fuzz-packages.txt)
bash scripts/install-packages.sh "${packages[@]}"

cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz --target fuzz_image fuzz_seeds

rm -rf build-fuzz/seeds
ASAN_OPTIONS=detect_leaks=0 build-fuzz/fuzz_seeds build-fuzz/seeds
mkdir -p build-fuzz/corpus build-fuzz/findings

# The target's scratch file lives as long as the process; keep it out of the shared /tmp.
export TMPDIR="$PWD/build-fuzz/tmp"
mkdir -p "$TMPDIR"
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export G_SLICE=always-malloc
build-fuzz/fuzz_image -max_total_time="$seconds" -max_len=65536 -timeout=30 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
  build-fuzz/corpus build-fuzz/seeds
