#!/usr/bin/env bash
# The list of recent images, under Xvfb with a temporary home, each case beside its peer in
# the same run:
#   - 30 mixed rows (24 MP JPEG, 5K PNG, 12 MP HEIC) and 30 rows of 48 MP photos (JPEG, and
#     HEIC with a stored thumbnail as phones write it) all made, cold (empty thumbnail cache)
#     and warm, against vipsthumbnail of the same files in one process;
#   - a row click while the other rows decode, against vips_thumbnail to the same size;
#   - resident memory after 10 picks against eog with one image open, and with SOAK=SECONDS
#     a soak of picking with the slope of the second half;
#   - a fresh screenshot from its writer's close until it is current, written at once and
#     slowly over 3 s.
# BEFORE=DIR adds a column for another build's bench_rows (a copy in DIR). A benchmark, not a
# test: run it by hand (bash bench/rows.sh [RUNS]); it never fails on the numbers. PARTS names
# the cases to run ("rows click memory fresh" by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >&2
# The peers and a HEIC writer that stores a thumbnail.
bash scripts/install-packages.sh eog libheif-examples >&2
cmake --build build --target bench_rows >&2
runs=${1:-3}
soak=${SOAK:-0}
# PARTS picks what to run, all by default.
parts=" ${PARTS:-rows click memory fresh} "

out=$root/bench/out
fix=$out/fixtures
mkdir -p "$fix"
if [ ! -e "$fix/photo24.jpg" ] || [ ! -e "$fix/shot5k.png" ] || [ ! -e "$fix/photo48.jpg" ]; then
  echo "fixtures missing: running bench/pipeline.sh to make them" >&2
  bash bench/pipeline.sh >&2
fi
if [ ! -e "$fix/photo12.heic" ]; then
  echo "generating $fix/photo12.heic" >&2
  vips resize "$fix/photo24.jpg" "$fix/photo12.tmp.heic" 0.7071
  mv "$fix/photo12.tmp.heic" "$fix/photo12.heic"
fi
# A 48 MP HEIC with a 320-pixel thumbnail inside, as a phone writes it.
if [ ! -e "$fix/photo48t.heic" ]; then
  echo "generating $fix/photo48t.heic" >&2
  vips autorot "$fix/photo48.jpg" "$out/upright48.jpg"
  heif-enc -q 80 -t 320 -o "$fix/photo48t.tmp.heic" "$out/upright48.jpg" >&2
  rm -f "$out/upright48.jpg"
  mv "$fix/photo48t.tmp.heic" "$fix/photo48t.heic"
fi

cp build/bench/bench_rows "$out/bench_rows"
sides=("ours:$out/bench_rows")
[ -n "${BEFORE:-}" ] && sides=("before:$BEFORE/bench_rows" "${sides[@]}")

work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
  XDG_CACHE_HOME=$work/cache TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME/Desktop" "$HOME/Downloads" "$TMPDIR" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# fill KIND: 30 images in the two folders, an hour old.
fill() {
  rm -rf "$HOME/Desktop" "$HOME/Downloads"
  mkdir -p "$HOME/Desktop" "$HOME/Downloads"
  local i
  for i in $(seq -w 1 10); do
    if [ "$1" = mixed ]; then
      cp "$fix/photo24.jpg" "$HOME/Downloads/IMG_$i.jpg"
      cp "$fix/shot5k.png" "$HOME/Desktop/Screenshot $i.png"
      cp "$fix/photo12.heic" "$HOME/Downloads/IMG_$i.heic"
    else
      cp "$fix/photo48.jpg" "$HOME/Downloads/IMG_$i.jpg"
      cp "$fix/photo48t.heic" "$HOME/Downloads/IMG_$i.heic"
      cp "$fix/photo48.jpg" "$HOME/Downloads/DSC_$i.jpg"
    fi
  done
  find "$HOME/Desktop" "$HOME/Downloads" -type f -exec touch -d '1 hour ago' {} +
}

ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }

# wall BIN ARGS...: wall time of one whole process, in ms.
wall() {
  local s
  s=$(ms)
  "$@" >/dev/null
  echo $(($(ms) - s))
}

table=()
for kind in mixed 48mp; do
  [[ $parts == *" rows "* ]] || break
  fill $kind
  mapfile -t list < <(find "$HOME/Desktop" "$HOME/Downloads" -type f | sort)
  times=()
  for _ in $(seq "$runs"); do
    rm -rf "$work/vt" && mkdir -p "$work/vt"
    times+=("$(wall /usr/bin/vipsthumbnail -s 80 -o "$work/vt/%s.jpg" "${list[@]}")")
  done
  vt=$(printf '%s\n' "${times[@]}" | median)
  echo "== $kind: vipsthumbnail of 30 files in one process: ${times[*]} ms" >&2
  for side in "${sides[@]}"; do
    name=${side%%:*} bin=${side#*:}
    cold=() warm=()
    for _ in $(seq "$runs"); do
      rm -rf "$XDG_CACHE_HOME/thumbnails"
      cold+=("$(wall "$bin" rows 30)")
    done
    for _ in $(seq "$runs"); do warm+=("$(wall "$bin" rows 30)"); done
    c=$(printf '%s\n' "${cold[@]}" | median) w=$(printf '%s\n' "${warm[@]}" | median)
    echo "   $name cold ${cold[*]} ms, warm ${warm[*]} ms" >&2
    table+=("$(printf '%-8s %-7s %9d %9d %9d %8.2f %8.2f' "$kind" "$name" "$vt" "$c" "$w" \
      "$(awk "BEGIN{print $c/$vt}")" "$(awk "BEGIN{print $w/$vt}")")")
  done
done
[[ $parts == *" rows "* ]] && {
echo
echo "30 rows made, whole process (ms), against vipsthumbnail -s 80 of the same 30 files:"
printf '%-8s %-7s %9s %9s %9s %8s %8s\n' set side vt_ms cold_ms warm_ms cold_x warm_x
printf '%s\n' "${table[@]}"
echo "target: cold <= 1.0 x, warm <= 0.1 x"
}

if [[ $parts == *" click "* ]]; then
echo
echo "row click while the other rows decode (cold cache), against vips_thumbnail in-process:"
printf '%-7s %-14s %9s %9s %7s\n' side file ours_ms vips_ms ratio
fill mixed
for side in "${sides[@]}"; do
  name=${side%%:*} bin=${side#*:}
  for f in "$HOME/Downloads/IMG_05.jpg" "$HOME/Desktop/Screenshot 05.png" "$HOME/Downloads/IMG_05.heic"; do
    o=() a=()
    for _ in $(seq "$runs"); do
      rm -rf "$XDG_CACHE_HOME/thumbnails"
      read -r x y _ < <("$bin" click "$f")
      o+=("$x") a+=("$y")
    done
    om=$(printf '%s\n' "${o[@]}" | median) am=$(printf '%s\n' "${a[@]}" | median)
    printf '%-7s %-14s %9d %9d %7.2f\n' "$name" "$(basename "$f")" "$om" "$am" "$(awk "BEGIN{print $om/$am}")"
  done
done
echo "target: ratio <= 1.0"
fi

if [[ $parts == *" memory "* ]]; then
echo
echo "resident memory after 10 picks (mixed rows), against eog with one image open:"
fill mixed
eog_rss() {
  local pid rss
  dbus-run-session -- eog "$HOME/Downloads/IMG_05.jpg" >/dev/null 2>&1 &
  pid=$!
  sleep 6
  local kids
  kids=$(pgrep -P "$pid" || true)
  # The largest of the session's own processes is eog.
  rss=$(for p in $kids; do awk '/VmRSS/{print int($2/1024)}' "/proc/$p/status" 2>/dev/null; done | sort -n | tail -1)
  for p in $kids; do kill "$p" 2>/dev/null || true; done
  wait "$pid" 2>/dev/null || true
  echo "${rss:-0}"
}
echo "eog: $(eog_rss) MB"
for side in "${sides[@]}"; do
  name=${side%%:*} bin=${side#*:}
  echo "$name: $("$bin" picks 10 0)"
done
if [ "$soak" -gt 0 ]; then
  for side in "${sides[@]}"; do
    name=${side%%:*} bin=${side#*:}
    echo "$name soak of $soak s:"
    "$bin" picks 10 "$soak"
  done
fi
fi

if [[ $parts == *" fresh "* ]]; then
echo
echo "fresh screenshot: ms from its writer's close until it is current"
for side in "${sides[@]}"; do
  name=${side%%:*} bin=${side#*:}
  fill mixed
  echo "$name: $("$bin" fresh 3 | tr '\n' ' ')"
done
echo "target: <= 150 ms, the slow one never current half-written"
fi
