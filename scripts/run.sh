#!/usr/bin/env bash
# Installs what is needed, builds, and starts Larkspindle with the given arguments
# (none: the desktop application; --prepare SOURCE [options]: headless preparation).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
exec build/app/larkspindle "$@"
