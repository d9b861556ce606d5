#!/usr/bin/env bash
# Installs what is needed, builds, runs the whole test suite, then the format and lint checks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
(cd build && ctest --output-on-failure --timeout 300 -j "$(nproc)")
bash scripts/lint.sh
