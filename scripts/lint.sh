#!/usr/bin/env bash
# Fails when a source file is not formatted by .clang-format, or when clang-tidy's curated
# checks (.clang-tidy) find anything in the product's code. Needs the build's
# compile_commands.json (bash scripts/setup.sh makes it).
set -euo pipefail
cd "$(dirname "$0")/.."

# Lists sources without git: a tarball of the sources has no repository.
find . \( -path './build*' -o -path ./.git \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror
run-clang-tidy -quiet -p build -j "$(nproc)" \
  "$(pwd)/(image|platform|sources|model|canvas|app)/[^/]+\.cpp$" >build/clang-tidy.log 2>&1 || {
  grep -E 'warning:|error:' build/clang-tidy.log | grep -v 'warnings generated'
  echo "lint: clang-tidy found the above (full log: build/clang-tidy.log)" >&2
  exit 1
}
echo "lint: formatting and clang-tidy clean"
