#!/usr/bin/env bash
# Times `larkspindle --prepare` against ImageMagick's convert on a 24 MP and a 48 MP camera
# JPEG and a 5K screenshot PNG, in one run, and prints median wall time and peak memory side by
# side. A benchmark, not a test: run it by hand (bash bench/pipeline.sh); it never fails on
# the numbers, only when a command fails or an output has the wrong size.
source "$(dirname "$0")/preamble.sh"

# A copy is timed, so a rebuild while this runs can neither break it nor mix two builds.
cp build/app/larkspindle "$out/larkspindle"
app=$out/larkspindle
# The distribution's binary by path, so whatever else is called convert on PATH is not timed.
im=/usr/bin/convert

# Tags a JPEG "rotate 90° clockwise to view" (EXIF orientation 6) without re-encoding it: a
# minimal EXIF block goes in after the JFIF header, which is all a camera's tag amounts to here.
set_orientation_6() {
  python3 - "$1" <<'EOF'
import struct, sys
path = sys.argv[1]
data = open(path, 'rb').read()
tiff = b'MM\x00\x2a\x00\x00\x00\x08' + b'\x00\x01' + b'\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00' + b'\x00' * 4
body = b'Exif\x00\x00' + tiff
at = 2 + (2 + struct.unpack('>H', data[4:6])[0] if data[2:4] == b'\xff\xe0' else 0)
open(path, 'wb').write(data[:at] + b'\xff\xe1' + struct.pack('>H', len(body) + 2) + body + data[at:])
EOF
}

# A camera-like JPEG stored W x H: a soft colour field with a few shapes, drawn small and
# enlarged (fast, and smooth like out-of-focus areas), then full-size grain so it compresses
# like a real photo (several MB at quality 92, 4:2:0 as cameras write it).
make_photo() {
  local W=$1 H=$2 dest=$3 w=$(($1 / 4)) h=$(($2 / 4)) tmp=$out/tmp
  [ -e "$dest" ] && return
  echo "generating $dest" >&2
  mkdir -p "$tmp"
  "$im" -size ${w}x${h} -seed 7 plasma:steelblue-wheat -blur 0x12 \
    -fill '#3a5f2c' -draw "ellipse $((w / 3)),$((h * 3 / 4)) $((w / 4)),$((h / 6)) 0,360" \
    -fill '#c0392b' -draw "circle $((w * 2 / 3)),$((h / 3)) $((w * 2 / 3 + h / 8)),$((h / 3))" \
    -fill '#f4e4c1' -draw "rectangle $((w / 10)),$((h / 8)) $((w / 4)),$((h / 2))" \
    \( -size ${w}x${h} -seed 8 plasma:grey50-grey50 -colorspace gray \) -compose overlay -composite \
    -blur 0x1.5 -alpha off -depth 8 "PNG24:$tmp/base.png"
  vips resize "$tmp/base.png" "$tmp/up.v" 4
  vips gaussnoise "$tmp/noise.v" "$W" "$H" --sigma 7 --mean 0 --seed 1
  vips cast "$tmp/noise.v" "$tmp/grain.v" char
  vips add "$tmp/up.v" "$tmp/grain.v" "$tmp/sum.v"
  vips cast "$tmp/sum.v" "$tmp/photo.jpg[Q=92,strip,subsample-mode=on]" uchar
  set_orientation_6 "$tmp/photo.jpg"
  mv "$tmp/photo.jpg" "$dest"
  rm -rf "$tmp"
}

# A 5K screenshot: flat panels, gradients and many lines of small antialiased text.
make_screenshot() {
  local dest=$1 draw=() words=(open file edit view window help settings export layer image
    preview render cache queue status sync build) i j y line
  [ -e "$dest" ] && return
  echo "generating $dest" >&2
  for ((i = 0; i < 60; i++)); do
    y=$((260 + i * 42)) line=""
    for ((j = 0; j < 8 + i % 5; j++)); do line+="${words[(i * 7 + j * 3) % ${#words[@]}]} "; done
    draw+=(-annotate "+60+$y" "${line:0:40}" -annotate "+1400+$y" "$line $i.$((i * 37 % 100))")
  done
  "$im" -size 5120x2880 xc:'#f3f4f6' \
    \( -size 5120x220 gradient:'#1f4e8c'-'#6aa5e8' \) -geometry +0+0 -composite \
    -fill '#e2e5ea' -draw 'rectangle 0,220 1000,2880' \
    -fill white -stroke '#c8ccd3' -draw 'roundrectangle 1300,300 4900,1500 24,24' \
    -draw 'roundrectangle 1300,1600 3000,2750 24,24' -draw 'roundrectangle 3100,1600 4900,2750 24,24' \
    \( -size 1600x1000 gradient:'#ffb347'-'#ff5e62' \) -geometry +3200+1680 -composite \
    -stroke none -fill '#2b2b2b' -font DejaVu-Sans -pointsize 26 "${draw[@]}" \
    -fill white -pointsize 64 -annotate +60+140 'Larkspindle - bench window' \
    -alpha off -depth 8 "PNG24:$dest.tmp.png"
  mv "$dest.tmp.png" "$dest"
}

make_photo 6000 4000 "$fix/photo24.jpg"
make_photo 8000 6000 "$fix/photo48.jpg"
make_screenshot "$fix/shot5k.png"
for f in "$fix"/*; do
  echo "fixture $(basename "$f"): $(vipsheader "$f" | cut -d: -f2-), orientation" \
    "$(vipsheader -f orientation "$f" 2>/dev/null || echo none), $(du -h "$f" | cut -f1)"
done

# Fails when `file`'s size is not one of the allowed "WxH" values: timings of wrong output
# compare nothing.
expect_size() {
  local file=$1 got
  shift
  got=$(vipsheader -f width "$file")x$(vipsheader -f height "$file")
  echo "  $(vipsheader "$file")"
  for want in "$@"; do [ "$got" = "$want" ] && return; done
  echo "FAIL: $file is $got, expected $*" >&2
  exit 1
}

# Max resident set of three runs, in MB. The folder in $1 is emptied first each time.
peak_mb() {
  local dir=$1 kb max=0
  shift
  for _ in 1 2 3; do
    rm -rf "$dir"
    /usr/bin/time -f %M -o "$out/time.txt" "$@" >/dev/null
    kb=$(tail -n 1 "$out/time.txt")
    max=$((kb > max ? kb : max))
  done
  echo $(((max + 512) / 1024))
}

median_ms() {
  python3 -c 'import json, sys; print(round(json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$1"
}

rows=()
# bench NAME FIXTURE EXT "OURS OPTIONS" "CONVERT OPTIONS" EXPECTED-SIZE...
bench() {
  local name=$1 src=$2 ours_opts im_opts dir=$out/$1 imout=$out/$1-im.$3
  read -ra ours_opts <<<"$4"
  read -ra im_opts <<<"$5"
  shift 5
  local ours=("$app" --prepare "$src" "${ours_opts[@]}" --to "$dir")
  local theirs=("$im" "$src" "${im_opts[@]}" "$imout")
  echo "== $name" >&2
  hyperfine --style basic --warmup 1 --runs 10 --prepare "rm -rf $(printf %q "$dir")" \
    --export-json "$out/$name-ours.json" -n ours "$(printf '%q ' "${ours[@]}")"
  hyperfine --style basic --warmup 1 --runs 5 \
    --export-json "$out/$name-im.json" -n convert "$(printf '%q ' "${theirs[@]}")"
  local ours_mb im_mb
  ours_mb=$(peak_mb "$dir" "${ours[@]}")
  im_mb=$(peak_mb "$out/none" "${theirs[@]}")
  echo "output sizes ($name):"
  expect_size "$(ls "$dir"/snap-*)" "$@"
  expect_size "$imout" "$@"
  rows+=("$name $(median_ms "$out/$name-ours.json") $(median_ms "$out/$name-im.json") $ours_mb $im_mb")
}

# convert's "-gravity center -crop 80%" must cut the same central region as our 0.1,0.1,0.8,0.8
# (upright pixels); its page geometry before +repage shows where it cut.
check_crop() {
  local f=$1 uw uh got want
  uw=$(vipsheader -f height "$f") uh=$(vipsheader -f width "$f") # orientation 6: swapped
  want="$((uw * 8 / 10))x$((uh * 8 / 10)) ${uw}x${uh}+$((uw / 10))+$((uh / 10))"
  got=$("$im" "$f" -auto-orient -gravity center -crop 80%x80%+0+0 -format '%wx%h %g' info:)
  echo "convert crop of $(basename "$f"): $got (want $want)"
  [ "$got" = "$want" ] || { echo "FAIL: convert crops a different region" >&2; exit 1; }
}
check_crop "$fix/photo24.jpg"
check_crop "$fix/photo48.jpg"

im_photo="-auto-orient -gravity center -crop 80%x80%+0+0 +repage -filter Lanczos -resize 1600x1600 -quality 80"
# Marks sit inside the crop (upright 4000x6000 keeps x 400-3600, y 600-5400); the 48 MP ones
# are the same places scaled by 1.5.
bench photo24 "$fix/photo24.jpg" jpg \
  "--crop 0.1,0.1,0.8,0.8 --enhance --oval 1500,2500,800,600,24 --text 600,900,120,Hello --max-edge 1600 --jpeg" \
  "$im_photo" 1066x1600 1067x1600
bench shot5k "$fix/shot5k.png" png "--max-edge 1024 --png --no-enhance" \
  "-filter Lanczos -resize 1024x1024" 1024x576
bench photo48 "$fix/photo48.jpg" jpg \
  "--crop 0.1,0.1,0.8,0.8 --enhance --oval 2250,3750,1200,900,36 --text 900,1350,180,Hello --max-edge 1600 --jpeg" \
  "$im_photo" 1200x1600

echo
printf '%-10s %12s %12s %10s %12s %10s\n' case ours_ms convert_ms ratio ours_peak_MB im_peak_MB
for row in "${rows[@]}"; do
  read -r name o i om imb <<<"$row"
  printf '%-10s %12d %12d %10.3f %12d %10d\n' "$name" "$o" "$i" "$(awk "BEGIN{print $o/$i}")" "$om" "$imb"
done
read -r _ o i om _ <<<"${rows[0]}"
echo "target (photo24): ratio <= 0.15, peak <= 200 MB:" \
  "ratio $(awk "BEGIN{print ($o / $i <= 0.15) ? \"PASS\" : \"FAIL\"}")," \
  "peak $( ((om <= 200)) && echo PASS || echo FAIL)"
