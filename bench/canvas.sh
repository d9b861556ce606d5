#!/usr/bin/env bash
# Times the editor canvas at the preview's full size, 2400 × 1600 points: one paint of every
# layer (frame, dimming, 8 marks, a picked text, the controls) and one pointer move of a crop
# drag and of an oval drag, handled and painted as the window system paints it. Prints median
# and worst wall times and the median processor time (the wall time of an idle machine), and
# checks the median frame against 8 ms. A benchmark, not a test: run it by hand
# (bash bench/canvas.sh); it fails only when the canvas cannot be set up.
source "$(dirname "$0")/preamble.sh"

work=$out/canvas
mkdir -p "$work/tmp"
if [ ! -e "$fix/canvas2400.jpg" ]; then
  vips black "$work/tmp/black.v" 2400 1600 --bands 3
  vips linear "$work/tmp/black.v" "$fix/canvas2400.jpg" 1 90
  rm -f "$work/tmp/black.v"
fi

# A copy is timed, so a rebuild while this runs cannot break it. The model is the real one:
# it gets a scratch home and temporary folder.
cp build/bench/bench_canvas "$out/bench_canvas"
(isolate_home "$work" &&
  QT_QPA_PLATFORM=offscreen "$out/bench_canvas" "$fix/canvas2400.jpg" "${RUNS:-200}") |
  tee "$work/canvas.txt"
worst=$(awk '/median/ {for (i = 1; i <= NF; i++) if ($i == "median" && $(i - 1) != "cpu") print $(i + 1)}' \
  "$work/canvas.txt" | sort -n | tail -1)
echo "target: every median under 8 ms: slowest $worst ms," \
  "$(awk "BEGIN{print ($worst < 8) ? \"PASS\" : \"FAIL\"}")"
