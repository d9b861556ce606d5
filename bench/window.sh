#!/usr/bin/env bash
# The main window under Xvfb: a row click until its preview is shown (24 MP JPEG, 5K PNG,
# 12 MP HEIC), a crop applied, and a quarter turn of the cropped image, each beside
# vips_thumbnail of the same file to the same size in the same process, with the longest time
# the event loop was blocked meanwhile. A benchmark, not a test: run it by hand
# (bash bench/window.sh [RUNS]); it never fails on the numbers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >&2
cmake --build build --target bench_window >&2
runs=${1:-5}

out=$root/bench/out
fix=$out/fixtures
mkdir -p "$fix"
# bench/pipeline.sh makes the photo and screenshot fixtures (and benchmarks the pipeline).
if [ ! -e "$fix/photo24.jpg" ] || [ ! -e "$fix/shot5k.png" ]; then
  echo "fixtures missing: running bench/pipeline.sh to make them" >&2
  bash bench/pipeline.sh >&2
fi
# A 12 MP phone photo as HEIC: the 24 MP photo halved.
if [ ! -e "$fix/photo12.heic" ]; then
  echo "generating $fix/photo12.heic" >&2
  vips resize "$fix/photo24.jpg" "$fix/photo12.tmp.heic" 0.7071
  mv "$fix/photo12.tmp.heic" "$fix/photo12.heic"
fi
cp build/bench/bench_window "$out/bench_window"

work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
  XDG_CACHE_HOME=$work/cache TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME/Desktop" "$HOME/Downloads" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
files=()
for f in photo24.jpg shot5k.png photo12.heic; do
  cp "$fix/$f" "$HOME/Desktop/$f"
  files+=("$HOME/Desktop/$f")
done
vips black "$HOME/Downloads/small.png" 64 48 --bands 3
touch -d '1 hour ago' "$HOME"/Desktop/* "$HOME"/Downloads/*

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

"$out/bench_window" "$runs" "${files[@]}"
echo "target: blocked <= 50 ms in every case; ours within 1.2 x the anchor"
