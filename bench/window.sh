#!/usr/bin/env bash
# The main window under Xvfb: a row click until its preview is shown (24 MP JPEG, 5K PNG,
# 12 MP HEIC), a crop applied, a quarter turn of the cropped image, each beside vips_thumbnail
# of the same file to the same size in the same process, and "Save and copy" of the result
# (at once, and once its drag-out file is prepared) beside the pipeline alone, with the longest time
# the event loop was blocked meanwhile. A benchmark, not a test: run it by hand
# (bash bench/window.sh [RUNS]); it never fails on the numbers.
source "$(dirname "$0")/preamble.sh"
cmake --build build --target bench_window >&2
runs=${1:-5}

need_pipeline_fixtures photo24.jpg shot5k.png
need_photo12_heic
cp build/bench/bench_window "$out/bench_window"

work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
isolate_home "$work"
files=()
for f in photo24.jpg shot5k.png photo12.heic; do
  cp "$fix/$f" "$HOME/Desktop/$f"
  files+=("$HOME/Desktop/$f")
done
vips black "$HOME/Downloads/small.png" 64 48 --bands 3
touch -d '1 hour ago' "$HOME"/Desktop/* "$HOME"/Downloads/*

start_xvfb

"$out/bench_window" "$runs" "${files[@]}"
echo "target: blocked <= 50 ms in every case; ours within 1.2 x the anchor"
