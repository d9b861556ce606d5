#!/usr/bin/env bash
# Times recentImages() over two folders of 10,000 entries in all (a screenshot folder and a
# Downloads-like folder: documents and archives, a few hundred images, a few sub-folders)
# against a plain readdir + stat of every entry, in one process, warm cache, and prints both
# medians and the ratio. A benchmark, not a test: run it by hand (bash bench/recent.sh); it
# fails only when the scan lists the wrong number of images.
source "$(dirname "$0")/preamble.sh"

# A copy is timed, so a rebuild while this runs cannot break it.
cp build/bench/bench_recent "$out/bench_recent"
"$out/bench_recent" "$out/recent" "${RUNS:-21}" | tee "$out/recent.txt"
ratio=$(awk '/^ratio/ {print $2}' "$out/recent.txt")
echo "target: recentImages within 2 x the plain scan: $(awk "BEGIN{print ($ratio <= 2) ? \"PASS\" : \"FAIL\"}")"
