#!/usr/bin/env bash
# Renders the application icon's PNG sizes from the SVG (ImageMagick, from scripts/setup.sh).
# Run again after a change to the SVG and commit the results.
set -euo pipefail
cd "$(dirname "$0")/../app/desktop"
for size in 48 128; do
  convert -background none -density 384 org.example.Larkspindle.svg -resize "${size}x${size}" \
    -strip "PNG32:org.example.Larkspindle-$size.png"
done
