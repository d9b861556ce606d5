#!/usr/bin/env bash
# Installs every package the build, the tests and the benchmarks need (Debian 12), then
# configures and builds into build/. Safe to run again: installed packages are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libxcb1-dev libgl1-mesa-dev libvips-dev libvips-tools libglib2.0-dev libexif-dev
  fonts-dejavu-core
  xvfb xauth xdotool xclip maim dbus-daemon
  imagemagick hyperfine time
  clang-format clang-tidy
  desktop-file-utils appstream dpkg-dev file man-db
)

bash scripts/install-packages.sh "${packages[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
