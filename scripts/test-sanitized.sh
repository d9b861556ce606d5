#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and
# runs the whole test suite there, leak detection on. Leaks inside third-party libraries are
# suppressed by tests/sanitizers/lsan.supp; every report in our own code fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh >/dev/null # packages (and the normal build, up to date)

flags="-fsanitize=address,undefined -fsanitize=float-cast-overflow"
flags+=" -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# GLib's slice allocator keeps freed blocks for reuse, which reads as leaks.
export G_SLICE=always-malloc G_DEBUG=gc-friendly
cd build-asan
ctest --output-on-failure --timeout 900 -j "$(nproc)"
