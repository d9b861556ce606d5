#!/usr/bin/env bash
# Resident memory while picking with kept edits, in the main window under Xvfb: 30 listed
# images (20 photos of 12 MP, 10 screenshots of 2560 x 1600) picked round-robin, each visit
# cropping further and adding an oval, for MINUTES (default 12). Prints resident memory every
# 30 s beside what the allocator holds in use, and the slope over the second half. A benchmark,
# not a test: run it by hand (bash bench/memory.sh [MINUTES]); it never fails on the numbers.
source "$(dirname "$0")/preamble.sh"
cmake --build build --target bench_memory >&2
minutes=${1:-12}

if [ ! -e "$fix/photo12.jpg" ]; then
  echo "generating $fix/photo12.jpg" >&2
  tmp=$(mktemp -d)
  for band in 1 2 3; do
    vips perlin "$tmp/p$band.v" 1000 750 --cell-size 96 --seed "$band"
    vips linear "$tmp/p$band.v" "$tmp/b$band.v" 110 128 --uchar
  done
  vips bandjoin "$tmp/b1.v $tmp/b2.v $tmp/b3.v" "$tmp/base.v"
  vips resize "$tmp/base.v" "$tmp/up.v" 4
  vips gaussnoise "$tmp/noise.v" 4000 3000 --sigma 7 --mean 0 --seed 1
  vips cast "$tmp/noise.v" "$tmp/grain.v" char
  vips add "$tmp/up.v" "$tmp/grain.v" "$tmp/sum.v"
  vips cast "$tmp/sum.v" "$tmp/photo.jpg[Q=90,strip]" uchar
  mv "$tmp/photo.jpg" "$fix/photo12.jpg"
  rm -rf "$tmp"
fi
if [ ! -e "$fix/shot2560.png" ]; then
  echo "generating $fix/shot2560.png" >&2
  /usr/bin/convert -size 2560x1600 xc:#f3f4f6 -fill '#1f4e8c' -draw 'rectangle 0,0 2560,120' \
    -fill '#52606d' -font DejaVu-Sans -pointsize 22 -annotate +60+300 "$(printf 'line of text %.0s' {1..40})" \
    -annotate +60+600 "$(printf 'another line %.0s' {1..40})" "$fix/shot2560.png"
fi
cp build/bench/bench_memory "$out/bench_memory"

work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
isolate_home "$work"
files=()
for i in $(seq -w 1 20); do
  cp "$fix/photo12.jpg" "$HOME/Desktop/photo$i.jpg"
  files+=("$HOME/Desktop/photo$i.jpg")
done
for i in $(seq -w 1 10); do
  cp "$fix/shot2560.png" "$HOME/Desktop/shot$i.png"
  files+=("$HOME/Desktop/shot$i.png")
done
touch -d '1 hour ago' "$HOME"/Desktop/*

start_xvfb

"$out/bench_memory" "$minutes" "${files[@]}"
echo "target: resident memory flat over the second half (slope about 0 MB/min)"
