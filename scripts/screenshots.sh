#!/usr/bin/env bash
# Regenerates the pictures in docs/ from the real program: starts it under Xvfb with a
# temporary home folder holding a few generated images, and takes docs/window.png (the main
# window) and docs/settings.png (the settings window, opened with Ctrl+,). The other settings
# tabs go to docs/settings-folders.png and docs/settings-open-apps.png.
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

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_CACHE_HOME=$work/cache TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME/Desktop" "$HOME/Downloads" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" \
  "$XDG_CACHE_HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb

# Two screenshots of a made-up app and a camera photo, a few minutes apart.
font=DejaVu-Sans
convert -size 1440x900 xc:'#e9edf2' \
  -fill white -draw 'roundrectangle 60,60 1380,840 14,14' \
  -fill '#2f6fde' -draw 'roundrectangle 60,60 1380,128 14,14' -draw 'rectangle 60,100 1380,128' \
  -fill white -font "$font" -pointsize 30 -annotate +96,106 'Build results' \
  -fill '#1f2933' -pointsize 26 -annotate +110,210 'pipeline #4121   main   3 failed, 212 passed' \
  -fill '#d64545' -draw 'roundrectangle 110,250 1330,330 8,8' \
  -fill white -pointsize 24 -annotate +140,300 'FAIL  checkout / totals round to the cent' \
  -fill '#f1f4f8' -draw 'rectangle 110,360 1330,760' \
  -fill '#52606d' -pointsize 22 -annotate +140,410 'expected 19.99 but got 19.989999' \
  -annotate +140,450 'at Totals.round (totals.c:88)' -annotate +140,490 'at Cart.sum (cart.c:41)' \
  "$HOME/Desktop/Screenshot from build.png"
convert -size 1200x800 xc:white \
  -fill '#f6f7f9' -draw 'rectangle 0,0 280,800' \
  -fill '#1f2933' -font "$font" -pointsize 22 -annotate +30,60 'Inbox' -annotate +30,110 'Drafts' \
  -fill '#2f6fde' -draw 'roundrectangle 320,40 1160,200 10,10' \
  -fill white -pointsize 26 -annotate +350,110 'Your order has shipped' \
  -pointsize 20 -annotate +350,150 'Track it before Friday' \
  "$HOME/Desktop/Screenshot from mail.png"
convert -size 1600x1200 -seed 7 plasma:'#6aa0d8'-'#f2d6a2' -blur 0x3 \
  -fill '#3d5a40' -draw 'ellipse 800,1150 900,260 0,360' \
  -quality 88 "$HOME/Downloads/IMG_2041.jpg"
touch -d '-50 minutes' "$HOME/Downloads/IMG_2041.jpg"
touch -d '-20 minutes' "$HOME/Desktop/Screenshot from mail.png"
touch -d '-3 minutes' "$HOME/Desktop/Screenshot from build.png"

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

"$program" >"$work/program.log" 2>&1 &
pid=$!

main=$(window Larkspindle)
capture "$main" docs/window.png

xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers ctrl+comma
settings=$(window 'Larkspindle Settings')
capture "$settings" docs/settings.png
xdotool windowfocus --sync "$settings"
xdotool key --clearmodifiers ctrl+Tab
capture "$settings" docs/settings-folders.png docs/settings.png
xdotool key --clearmodifiers ctrl+Tab
capture "$settings" docs/settings-open-apps.png docs/settings-folders.png
