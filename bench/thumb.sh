#!/usr/bin/env bash
# Times thumb() against vipsthumbnail at 80 pixels (a list row) and 2400 (the preview) on a
# 24 MP camera JPEG, a 5K screenshot PNG and the same photo as HEIC, in one run, each side as
# a whole process so both pay their start-up, and prints the median wall times side by side.
# A benchmark, not a test: run it by hand (bash bench/thumb.sh); it never fails on the numbers,
# only when a command fails or the two sides disagree on the output size.
source "$(dirname "$0")/preamble.sh"

work=$out/thumb
mkdir -p "$work"
need_pipeline_fixtures photo24.jpg shot5k.png
if [ ! -e "$fix/photo24.heic" ]; then
  echo "generating $fix/photo24.heic" >&2
  vips copy "$fix/photo24.jpg" "$fix/photo24.tmp.heic"
  mv "$fix/photo24.tmp.heic" "$fix/photo24.heic"
fi
for f in photo24.jpg shot5k.png photo24.heic; do
  echo "fixture $f: $(vipsheader "$fix/$f" | cut -d: -f2-), $(du -h "$fix/$f" | cut -f1)"
done

# A copy is timed, so a rebuild while this runs can neither break it nor mix two builds.
cp build/bench/bench_thumb "$out/bench_thumb"
ours=$out/bench_thumb
# The distribution's binary by path, so nothing else called vipsthumbnail is timed.
vt=/usr/bin/vipsthumbnail

median_ms() {
  python3 -c 'import json, sys; print(round(json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["median"] * 1000))' "$1" "$2"
}

size_of() {
  echo "$(vipsheader -f width "$1")x$(vipsheader -f height "$1")"
}

rows=()
# bench FIXTURE N RUNS: "ours" is the thumb alone (what a list row pays); "ours+jpeg" also
# writes the result as a JPEG, which vipsthumbnail always does, and is the one compared.
bench() {
  local file=$1 n=$2 runs=$3 src=$fix/$1 name=${1%.*}-${1##*.}-$2
  local mine=$work/$name-ours.jpg theirs=$work/$name-vt.jpg
  echo "== $file at $n" >&2
  hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$work/$name.json" \
    -n ours "$(printf '%q ' "$ours" "$src" "$n")" \
    -n ours+jpeg "$(printf '%q ' "$ours" "$src" "$n" "$mine")" \
    -n vipsthumbnail "$(printf '%q ' "$vt" "$src" -s "$n" -o "$theirs")"
  local a b
  a=$(size_of "$mine") b=$(size_of "$theirs")
  echo "output sizes: ours $a, vipsthumbnail $b"
  [ "$a" = "$b" ] || { echo "FAIL: $file at $n: ours $a, vipsthumbnail $b" >&2; exit 1; }
  rows+=("$file $n $a $(median_ms "$work/$name.json" 0) $(median_ms "$work/$name.json" 1) $(median_ms "$work/$name.json" 2)")
}

bench photo24.jpg 80 15
bench photo24.jpg 2400 10
bench shot5k.png 80 10
bench shot5k.png 2400 10
bench photo24.heic 80 5
bench photo24.heic 2400 5

echo
printf '%-13s %5s %10s %8s %13s %10s %8s\n' fixture n size ours_ms ours+jpeg_ms vt_ms ratio
worst=0
for row in "${rows[@]}"; do
  read -r f n s o oj v <<<"$row"
  r=$(awk "BEGIN{printf \"%.3f\", $oj/$v}")
  printf '%-13s %5d %10s %8d %13d %10d %8s\n' "$f" "$n" "$s" "$o" "$oj" "$v" "$r"
  worst=$(awk "BEGIN{print ($r > $worst) ? $r : $worst}")
done
echo "target: ours+jpeg within 1.2 x vipsthumbnail in every case: worst ratio $worst," \
  "$(awk "BEGIN{print ($worst <= 1.2) ? \"PASS\" : \"FAIL\"}")"
