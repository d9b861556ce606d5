#!/usr/bin/env bash
# Regenerates the pictures in docs/ from the real program: starts it under Xvfb with a
# temporary home folder holding a few generated images, edits the newest photo with the mouse
# and keys as a person would (a crop frame, an oval, a text), and takes docs/window.png (the
# main window), docs/canvas.png (the editor canvas, cut from the same picture) and
# docs/settings.png (the settings window, opened with Ctrl+,). The other settings tabs go to
# docs/settings-folders.png and docs/settings-open-apps.png.
# Usage: bash scripts/screenshots.sh [BUILD_DIR]   (default: build, made by scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ -z "${LARKSPINDLE_SCREENSHOTS_DISPLAY:-}" ]; then
  for tool in xvfb-run xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
  done
  cmake --build "$build" --target larkspindle >/dev/null
  export LARKSPINDLE_SCREENSHOTS_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

program=$PWD/$build/app/larkspindle
# A fixed folder, since its path shows in the pictures; a run starts it afresh.
work=${TMPDIR:-/tmp}/larkspindle-screenshots
rm -rf "$work"
mkdir -m 700 "$work"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source scripts/isolatedhome.sh
isolate_home "$work"
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
# The pictures show what a GNOME desktop has, whatever this machine has installed: stand-ins for
# its Screenshot tool and image viewer, which nothing here starts.
mkdir -p "$work/bin" "$work/share/applications"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/gnome-screenshot"
cp "$work/bin/gnome-screenshot" "$work/bin/eog"
chmod +x "$work/bin/gnome-screenshot" "$work/bin/eog"
printf '[Desktop Entry]\nType=Application\nName=Image Viewer\nExec=%s %%U\n' "$work/bin/eog" \
  >"$work/share/applications/org.gnome.eog.desktop"
export PATH=$work/bin:$PATH XDG_DATA_DIRS=$work/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}

# Three screenshots of made-up apps and two photos.
font=DejaVu-Sans
convert -size 1600x1200 -seed 7 plasma:'#6aa0d8'-'#f2d6a2' -blur 0x3 \
  -fill '#3d5a40' -draw 'ellipse 800,1150 900,260 0,360' \
  -quality 88 "$HOME/Downloads/IMG_2040.jpg"
convert -size 1000x700 xc:'#f5f6f8' \
  -fill '#ffffff' -draw 'roundrectangle 40,40 960,660 12,12' \
  -fill '#1f2933' -font "$font" -pointsize 26 -annotate +80+110 'Team chat' \
  -fill '#dfe7f5' -draw 'roundrectangle 80,150 700,230 16,16' \
  -fill '#1f2933' -pointsize 20 -annotate +105+198 'Can you send the screenshot of the error?' \
  -fill '#2f6fde' -draw 'roundrectangle 360,260 920,340 16,16' \
  -fill white -annotate +385+308 'Sure, one moment' \
  "$HOME/Desktop/Screenshot from chat.png"
convert -size 1440x900 xc:'#e9edf2' \
  -fill white -draw 'roundrectangle 60,60 1380,840 14,14' \
  -fill '#2f6fde' -draw 'roundrectangle 60,60 1380,128 14,14' -draw 'rectangle 60,100 1380,128' \
  -fill white -font "$font" -pointsize 30 -annotate +96+106 'Build results' \
  -fill '#1f2933' -pointsize 26 -annotate +110+210 'pipeline #4121   main   3 failed, 212 passed' \
  -fill '#d64545' -draw 'roundrectangle 110,250 1330,330 8,8' \
  -fill white -pointsize 24 -annotate +140+300 'FAIL  checkout / totals round to the cent' \
  -fill '#f1f4f8' -draw 'rectangle 110,360 1330,760' \
  -fill '#52606d' -pointsize 22 -annotate +140+410 'expected 19.99 but got 19.989999' \
  -annotate +140+450 'at Totals.round (totals.c:88)' -annotate +140+490 'at Cart.sum (cart.c:41)' \
  "$HOME/Desktop/Screenshot from build.png"
convert -size 1200x800 xc:white \
  -fill '#f6f7f9' -draw 'rectangle 0,0 280,800' \
  -fill '#1f2933' -font "$font" -pointsize 22 -annotate +30+60 'Inbox' -annotate +30+110 'Drafts' \
  -fill '#2f6fde' -draw 'roundrectangle 320,40 1160,200 10,10' \
  -fill white -pointsize 26 -annotate +350+110 'Your order has shipped' \
  -pointsize 20 -annotate +350+150 'Track it before Friday' \
  "$HOME/Desktop/Screenshot from mail.png"
# A landscape with a house to point at.
convert -size 1600x1200 gradient:'#5d9bd8'-'#e8f1f8' \
  -fill '#fff6cf' -draw 'circle 1230,250 1230,335' \
  -fill '#8fb08a' -draw 'path "M 0,700 Q 300,520 620,640 T 1200,600 T 1600,650 L 1600,1200 L 0,1200 Z"' \
  -fill '#5f8f4c' -draw 'path "M 0,820 Q 400,700 800,800 T 1600,780 L 1600,1200 L 0,1200 Z"' \
  -fill '#3f6e33' -draw 'path "M 0,980 Q 500,900 1000,990 T 1600,960 L 1600,1200 L 0,1200 Z"' \
  -fill '#f3efe6' -draw 'rectangle 540,700 740,830' \
  -fill '#6b4a2f' -draw 'polygon 520,705 640,620 760,705' \
  -fill '#4a6e8f' -draw 'rectangle 570,740 620,790' -draw 'rectangle 665,740 715,790' \
  -fill '#7a5636' -draw 'rectangle 630,770 655,830' \
  -fill '#5b3f26' -draw 'rectangle 1052,700 1068,860' \
  -fill '#2f5a2a' -draw 'circle 1060,660 1060,575' -draw 'circle 1010,720 1010,660' \
  -draw 'circle 1110,720 1110,660' \
  -blur 0x1.2 -attenuate 0.4 +noise Gaussian -quality 88 "$HOME/Downloads/IMG_2041.jpg"
# Written a while ago, or the list leaves them out as still being written; the touches, in this
# order, also give the order of arrival the list sorts by.
for f in "$HOME/Downloads/IMG_2040.jpg" "$HOME/Desktop/Screenshot from chat.png" \
  "$HOME/Desktop/Screenshot from build.png" "$HOME/Desktop/Screenshot from mail.png" \
  "$HOME/Downloads/IMG_2041.jpg"; do
  touch -d '-10 minutes' "$f"
done

# Waits for the window named exactly $1 to be mapped; prints its id.
window() {
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1) || true
  [ -n "$id" ] || { echo "screenshots: no window \"$1\" within 20 s" >&2; exit 1; }
  echo "$id"
}

# Takes window $1 into file $2 once two captures in a row agree (thumbnails and layout done)
# and, when file $3 is given, differ from it (the window has changed since); at most 10 s.
capture() {
  local previous="" current before="" deadline=$((SECONDS + 10))
  [ -n "${3:-}" ] && before=$(md5sum <"$3")
  while :; do
    import -window "$1" "$work/shot.png"
    current=$(md5sum <"$work/shot.png")
    [ "$current" = "$previous" ] && [ "$current" != "$before" ] && break
    ((SECONDS < deadline)) || { echo "screenshots: $2 never settled; taking it anyway" >&2; break; }
    previous=$current
    sleep 0.4
  done
  mkdir -p "$(dirname "$2")"
  cp "$work/shot.png" "$2"
  echo "wrote $2"
}

# Where the preview shows the image, in window points: "X0 Y0 X1 Y1", the box of what differs
# from the window's background right of the list, between the edit row and the toolbar. Waits
# until the image is there (no placeholder text, no stand-in) and stays put; at most 10 s.
preview() {
  local box="" previous="" deadline=$((SECONDS + 10))
  while :; do
    box=$(import -window "$1" -depth 8 ppm:- | python3 -c '
import re, sys
data = sys.stdin.buffer.read()
m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
w, h, px = int(m.group(1)), int(m.group(2)), data[m.end():]
at = lambda x, y: px[(y * w + x) * 3:(y * w + x) * 3 + 3]
bg = at(w - 4, h // 2)
differs = lambda x, y: max(abs(a - b) for a, b in zip(at(x, y), bg)) > 12
xs = [x for x in range(240, w - 4, 2) if differs(x, h // 2)]
ys = [y for y in range(60, h - 110, 2) if differs((xs[0] + xs[-1]) // 2, y)] if xs else []
if xs and ys and xs[-1] - xs[0] > 300 and ys[-1] - ys[0] > 200:
    print(xs[0], ys[0], xs[-1] + 1, ys[-1] + 1)')
    [ -n "$box" ] && [ "$box" = "$previous" ] && break
    ((SECONDS < deadline)) || { echo "screenshots: no preview in the window" >&2; exit 1; }
    previous=$box
    sleep 0.3
  done
  echo "$box"
}

# Presses at fractions $2,$3 of box $1 ("X0 Y0 X1 Y1"), drags to $4,$5 and lets go; with no
# $4, clicks. xdotool moves in steps, so the program sees a drag.
at() {
  local x0 y0 x1 y1
  read -r x0 y0 x1 y1 <<<"$1"
  echo $((x0 + (x1 - x0) * $2 / 100)) $((y0 + (y1 - y0) * $3 / 100))
}
drag() {
  local from to fx fy tx ty i
  from=$(at "$1" "$2" "$3")
  read -r fx fy <<<"$from"
  xdotool mousemove --window "$main" "$fx" "$fy" mousedown 1
  [ -z "${4:-}" ] && { xdotool mouseup 1; return; }
  to=$(at "$1" "$4" "$5")
  read -r tx ty <<<"$to"
  for i in 1 2 3 4 5 6; do
    xdotool mousemove --window "$main" $((fx + (tx - fx) * i / 6)) $((fy + (ty - fy) * i / 6))
  done
  xdotool mouseup 1
}

"$program" >"$work/program.log" 2>&1 &
pid=$!

main=$(window Larkspindle)
xdotool windowfocus --sync "$main"
# The newest image, the landscape, is current: edit it as in use. A crop frame around the
# house, then an oval round the house and a text beside it, left picked.
box=$(preview "$main")
read -r _ top _ _ <<<"$box"
width=$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^WIDTH=//p')
# The tool chooser ends 14 points from the right edge, three 52-point segments, in the edit
# row above the preview area (the image fills the area's height less a 10-point inset).
tools_y=$((top - 31))
drag "$box" 20 36 80 82
xdotool mousemove --window "$main" $((width - 14 - 78)) "$tools_y" click 1
drag "$box" 29 48 50 73
xdotool mousemove --window "$main" $((width - 14 - 26)) "$tools_y" click 1
capture "$main" "$work/marked.png" >/dev/null
drag "$box" 52 45
# The text field takes the keys once it is shown.
capture "$main" "$work/field.png" "$work/marked.png" >/dev/null
xdotool type --delay 40 'Look here'
xdotool key Escape mousemove --window "$main" 5 5
capture "$main" docs/window.png "$work/field.png"
read -r x0 y0 x1 y1 <<<"$box"
convert docs/window.png -crop $((x1 - x0 + 20))x$((y1 - y0 + 20))+$((x0 - 10))+$((y0 - 10)) \
  +repage docs/canvas.png
echo "wrote docs/canvas.png"

xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers ctrl+comma
settings=$(window 'Larkspindle Settings')
capture "$settings" docs/settings.png
xdotool windowfocus --sync "$settings"
xdotool key --clearmodifiers ctrl+Tab
capture "$settings" docs/settings-folders.png docs/settings.png
xdotool key --clearmodifiers ctrl+Tab
capture "$settings" docs/settings-open-apps.png docs/settings-folders.png
