#!/usr/bin/env bash
# Measures the colour correction on real photos from Debian packages. Each photo (made upright
# sRGB at 1600 pixels, the app's photo size) is damaged in linear light by bench_enhance in
# eleven ways: under- and over-exposed, haze, a warm, green, cool and magenta light, a flat
# look, and three mixes (dark and warm, the same saved as JPEG quality 60, haze and cool), each
# with a strength that varies from photo to photo. The mean CIE76 ΔE between the original and
# each repair is printed per damage beside the damaged image left alone and ImageMagick's
# -auto-level and -normalize, measured in the same run: one table for the photos the
# correction's thresholds were set on ("tuned") and one for the photos held out while setting
# them. Then how much good photos and UI screenshots change, whether uniform colours stay, how
# alike a JPEG and a PNG of the same photo are corrected, and the time of one correction.
# A benchmark, not a test: run it by hand (bash bench/enhance.sh); it never fails on the
# numbers. VERBOSE=1 prints every photo's row; QUICK=1 scores quarter-size copies kept beside
# the files, a rough figure in a fraction of the time, for trying changes.
source "$(dirname "$0")/preamble.sh"
cmake --build build --target bench_enhance >&2

bash scripts/install-packages.sh mate-backgrounds plasma-workspace-wallpapers \
  python-matplotlib-data lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 >&2

out=$root/bench/out
work=$out/enhance2
mkdir -p "$work"
# scikit-image's sample photos (a cat, a coffee cup, a workshop, a launch pad at night) come
# from its package unpacked here: installing it would pull in SciPy and Matplotlib for them.
sk=$out/skimage/usr/lib/python3/dist-packages/skimage/data
if [ ! -e "$sk/chelsea.png" ]; then
  echo "unpacking python3-skimage's sample photos" >&2
  rm -rf "$out/skimage" "$out/skimage-deb"
  mkdir -p "$out/skimage-deb"
  (cd "$out/skimage-deb" && apt-get download python3-skimage >&2)
  dpkg-deb -x "$out"/skimage-deb/python3-skimage_*.deb "$out/skimage"
fi

im=/usr/bin/convert
helper=build/bench/bench_enhance
mate=/usr/share/backgrounds/mate/nature
kde=/usr/share/wallpapers
bg=/usr/share/backgrounds
mpl=/usr/share/matplotlib/mpl-data/sample_data

# KIND:PATH; within each kind the photos alternate between the tuned and the held-out set,
# in the order listed here (set before any result was seen).
photos=(
  "people:$sk/astronaut.png"
  "people:$mpl/grace_hopper.jpg"
  "animal:$sk/chelsea.png"
  "animal:$bg/friends_by_Aitzol_Berasategi.jpg"
  "animal:$mate/LadyBird.jpg"
  "animal:$mate/TwoWings.jpg"
  "indoor:$sk/coffee.png"
  "indoor:$sk/motorcycle_left.png"
  "indoor:$kde/ColorfulCups/contents/images/2560x1600.jpg"
  "indoor:$bg/Picture_0B_by_freespace.jpg"
  "indoor:$bg/Picture_1A_by_freespace.jpg"
  "indoor:$bg/Wine_by_Jakkub_Mede.jpg"
  "indoor:$bg/free_by_Peter_Nerlich.jpg"
  "landscape:$kde/Path/contents/images/2560x1600.jpg"
  "landscape:$mate/Storm.jpg"
  "landscape:$bg/aitzgorri_by_Aitzol_Berasategi.jpg"
  "landscape:$bg/life_by_Aitzol_Berasategi.jpg"
  "landscape:$bg/Bridge_by_Sander_Klootwijk.jpg"
  "landscape:$kde/BytheWater/contents/images/2560x1600.jpg"
  "landscape:$kde/ColdRipple/contents/images/2560x1600.jpg"
  "landscape:$kde/Grey/contents/images/2560x1600.jpg"
  "night:$sk/rocket.jpg"
  "night:$kde/DarkestHour/contents/images/2560x1600.jpg"
  "night:$kde/summer_1am/contents/images/2560x1600.jpg"
  "night:$kde/MilkyWay/contents/images/5120x2880.png"
  "night:$bg/Infinite-Sea_by_Aury88.jpg"
  "night:$sk/hubble_deep_field.jpg"
  "snow:$bg/picosdeeuropa_by_Aitzol_Berasategi.jpg"
  "snow:$bg/Kleiber_by_Lukas_Baubkus.jpg"
  "beach:$kde/Volna/contents/images/5120x2880.jpg"
  "beach:$mate/Dune.jpg"
  "close-up:$kde/FallenLeaf/contents/images/2560x1600.jpg"
  "close-up:$mate/YellowFlower.jpg"
  "close-up:$mate/FreshFlower.jpg"
  "close-up:$mate/Garden.jpg"
  "close-up:$mate/RainDrops.jpg"
  "close-up:$mate/Aqua.jpg"
  "close-up:$mate/Blinds.jpg"
  "close-up:$kde/OneStandsOut/contents/images/2560x1600.jpg"
  "close-up:$mate/GreenMeadow.jpg"
  "close-up:$mate/Wood.jpg"
  "backlit:$bg/sunset_by_Aitzol_Berasategi.jpg"
  "backlit:$bg/seeding_by_Clements_Engelhardt.jpg"
  "backlit:$bg/Dragonfly_by_Bolly.jpg"
  "backlit:$kde/EveningGlow/contents/images/2560x1600.jpg"
  "backlit:$kde/Kite/contents/images/2560x1600.jpg"
)
# Flat UI: the program's own windows, and the main window in a dark theme's colours.
screens=(docs/window.png docs/settings.png docs/settings-folders.png docs/settings-open-apps.png
  docs/canvas.png)

list=$work/list.txt
: >"$list"
declare -A seen
jobs=$work/jobs.txt
: >"$jobs"
n=0
for entry in "${photos[@]}"; do
  kind=${entry%%:*} src=${entry#*:}
  case $src in
  */contents/images/*) name=${src%/contents/images/*} name=${name##*/} ;;
  *) name=$(basename "${src%.*}") ;;
  esac
  set=tuned
  ((${seen[$kind]:-0} % 2)) && set=held-out
  seen[$kind]=$((${seen[$kind]:-0} + 1))
  n=$((n + 1))
  d=$work/$(printf %02d $n)-$name
  mkdir -p "$d"
  if [ ! -e "$d/original.png" ]; then
    # Upright sRGB at the app's photo size, no alpha, no metadata.
    "$im" "$src" -auto-orient -resize '1600x1600>' -alpha off -strip "PNG24:$d/tmp.png"
    mv "$d/tmp.png" "$d/original.png"
  fi
  [ -e "$d/dark+warm-q60.jpg" ] || "$helper" damage "$d/original.png" "$d" "$n"
  for f in "$d"/*.png "$d"/*.jpg; do
    case $f in */original.png | *-auto.png | *-normalize.png | */tmp.png) continue ;; esac
    [ -e "${f%.*}-auto.png" ] || echo "$f" >>"$jobs"
  done
  echo "$set $kind $name $d" >>"$list"
done
i=0
for src in "${screens[@]}"; do
  i=$((i + 1))
  d=$work/ui-$i
  mkdir -p "$d"
  [ -e "$d/original.png" ] || "$im" "$src" -alpha off -strip "PNG24:$d/original.png"
  echo "ui screenshot $(basename "${src%.*}") $d" >>"$list"
done
d=$work/ui-dark
mkdir -p "$d"
[ -e "$d/original.png" ] || "$im" docs/window.png -alpha off -negate -strip "PNG24:$d/original.png"
echo "ui screenshot window-dark $d" >>"$list"

# ImageMagick's repairs, two at a time.
if [ -s "$jobs" ]; then
  echo "running ImageMagick on $(wc -l <"$jobs") damaged photos" >&2
  # shellcheck disable=SC2016
  xargs -P 2 -I{} bash -c 'f={}; b=${f%.*};
    '"$im"' "$f" -auto-level "PNG24:$b-auto.tmp.png" && mv "$b-auto.tmp.png" "$b-auto.png";
    '"$im"' "$f" -normalize "PNG24:$b-normalize.tmp.png" && mv "$b-normalize.tmp.png" "$b-normalize.png"' \
    <"$jobs"
fi

echo "$n photos ($(grep -c '^tuned' "$list") tuned, $(grep -c '^held-out' "$list") held out)," \
  "${#screens[@]} + 1 screenshots"
"$helper" score "$list"
