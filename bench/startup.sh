#!/usr/bin/env bash
# Start-up time of the desktop application under Xvfb: from launch until the main window is
# mapped, with 30 recent images waiting in the screenshots and Downloads folders. A benchmark,
# not a test: run it by hand (bash bench/startup.sh [RUNS]).
source "$(dirname "$0")/preamble.sh"
runs=${1:-10}

work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
# A home of its own, so the run neither reads nor purges the user's files.
isolate_home "$work"
for i in $(seq 1 15); do
  vips black "$HOME/Desktop/Screenshot $i.png" 1440 900 --bands 3
  vips black "$HOME/Downloads/IMG_$i.jpg" 4000 3000 --bands 3
done
touch -d '1 hour ago' "$HOME"/Desktop/* "$HOME"/Downloads/*

start_xvfb

times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  build/app/larkspindle >/dev/null 2>&1 &
  app=$!
  # xdotool's own --sync polls every half second; a 10 ms loop measures finer.
  until xdotool search --onlyvisible --name '^Larkspindle$' >/dev/null 2>&1; do sleep 0.01; done
  end=$(date +%s%N)
  kill "$app"
  wait "$app" 2>/dev/null || true
  times+=($(((end - start) / 1000000)))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}')
echo "start-up to main window shown, $runs runs under Xvfb: median ${median} ms" \
  "(min $(echo "$sorted" | head -1), max $(echo "$sorted" | tail -1))"
