#!/usr/bin/env bash
# Measures `larkspindle --prepare --enhance` on real photos from Debian packages: each photo is
# degraded four ways with ImageMagick (dark, washed out, colour cast, flat), and the mean CIE76
# ΔE (CIELAB, colour bands only) between the original and each repair is printed beside the
# degraded image left alone and ImageMagick's -auto-level, measured in the same run; the
# untouched photos show how much the correction changes a good photo.
# A benchmark, not a test: run it by hand (bash bench/enhance.sh); it never fails on the
# numbers. Other photos can be given as KIND:PATH arguments in place of the built-in set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >&2

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
packages=(mate-backgrounds plasma-workspace-wallpapers python-matplotlib-data)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

out=$root/bench/out
work=$out/enhance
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

cp build/app/larkspindle "$out/larkspindle-enhance"
app=$out/larkspindle-enhance
im=/usr/bin/convert
mate=/usr/share/backgrounds/mate/nature
kde=/usr/share/wallpapers

photos=(
  "people:/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"
  "people:$sk/astronaut.png"
  "animal:$sk/chelsea.png"
  "animal:$mate/LadyBird.jpg"
  "landscape:$kde/EveningGlow/contents/images/1600x1200.jpg"
  "landscape:$kde/Path/contents/images/1600x1200.jpg"
  "landscape:$mate/Storm.jpg"
  "landscape:$kde/Volna/contents/images/5120x2880.jpg"
  "indoor:$sk/coffee.png"
  "indoor:$sk/motorcycle_left.png"
  "indoor:$kde/ColorfulCups/contents/images/2560x1600.jpg"
  "night:$sk/rocket.jpg"
  "night:$kde/DarkestHour/contents/images/1600x1200.jpg"
  "night:$kde/summer_1am/contents/images/1600x1200.jpg"
  "close-up:$kde/FallenLeaf/contents/images/1600x1200.jpg"
  "close-up:$mate/YellowFlower.jpg"
)
(($#)) && photos=("$@")

kinds=(dark washed cast flat)
degrade() {
  case $1 in
  dark) echo "-gamma 0.55 -evaluate multiply 0.75" ;;
  washed) echo "-evaluate multiply 0.6 -evaluate add 30%" ;;
  cast) echo "-channel R -evaluate multiply 1.12 -channel B -evaluate multiply 0.78 +channel" ;;
  flat) echo "-level -25%,125%" ;;
  esac
}

# `file` as CIELAB in a .v file beside it (alpha dropped).
lab() {
  vips extract_band "$1" "$1.rgb.v" 0 --n 3
  vips colourspace "$1.rgb.v" "$1.lab.v" lab
  rm "$1.rgb.v"
}

# Mean and max ΔE76 between two images already passed through lab().
delta() {
  vips dE76 "$1.lab.v" "$2.lab.v" "$work/de.v"
  echo "$(vips avg "$work/de.v") $(vips max "$work/de.v")"
}

# Runs the app on `src`, leaving its output at `dest`.
ours() {
  local dir=$work/run
  rm -rf "$dir"
  "$app" --prepare "$1" --enhance --max-edge 0 --png --to "$dir" >/dev/null
  mv "$dir"/snap-*.png "$2"
}

results=$work/results.txt
: >"$results"
printf '%-12s %-22s %-8s %8s %8s %8s\n' kind photo damage none auto-level ours >&2
i=0
for entry in "${photos[@]}"; do
  kind=${entry%%:*} src=${entry#*:}
  case $src in
  */contents/images/*) name=${src%/contents/images/*} name=${name##*/} ;; # Plasma: name/contents/images/WxH.jpg
  *) name=$(basename "${src%.*}") ;;
  esac
  i=$((i + 1))
  d=$work/$(printf %02d $i)-$name
  mkdir -p "$d"
  # The reference: upright sRGB at the app's usual photo size, no alpha, no metadata.
  "$im" "$src" -auto-orient -resize '1600x1600>' -alpha off -strip "PNG24:$d/original.png"
  lab "$d/original.png"

  ours "$d/original.png" "$d/good-ours.png"
  lab "$d/good-ours.png"
  read -r mean max <<<"$(delta "$d/original.png" "$d/good-ours.png")"
  echo "good $kind $name $mean $max" >>"$results"
  printf '%-12s %-22s %-8s %8s %8s %8.2f (max %.1f)\n' "$kind" "$name" good - - "$mean" "$max" >&2

  for k in "${kinds[@]}"; do
    read -ra ops <<<"$(degrade "$k")"
    "$im" "$d/original.png" "${ops[@]}" -depth 8 "PNG24:$d/$k.png"
    "$im" "$d/$k.png" -auto-level "PNG24:$d/$k-auto.png"
    ours "$d/$k.png" "$d/$k-ours.png"
    row=()
    for f in "$d/$k.png" "$d/$k-auto.png" "$d/$k-ours.png"; do
      lab "$f"
      read -r mean _ <<<"$(delta "$d/original.png" "$f")"
      row+=("$mean")
    done
    echo "$k $kind $name ${row[*]}" >>"$results"
    printf '%-12s %-22s %-8s %8.2f %8.2f %8.2f\n' "$kind" "$name" "$k" "${row[@]}" >&2
  done
  rm -f "$d"/*.v
done
rm -f "$work/de.v"

echo
echo "mean CIE76 ΔE to the original, $i photos (lower is better)"
printf '%-10s %8s %11s %8s\n' damage none auto-level ours
for k in "${kinds[@]}" overall; do
  awk -v k="$k" '$1 != "good" && (k == "overall" || $1 == k) {
      n++; a += $4; b += $5; c += $6 }
    END { printf "%-10s %8.2f %11.2f %8.2f\n", k, a / n, b / n, c / n }' "$results"
done
awk 'BEGIN { m = -1 } $1 == "good" { n++; s += $4; if ($4 > m) { m = $4; w = $3 } }
  END { printf "good photos: mean change %.2f, largest %.2f (%s)\n", s / n, m, w }' "$results"
awk '$1 != "good" && $6 > $5 { bad = bad " " $3 "/" $1 }
  END { print "repairs worse than -auto-level:" (bad == "" ? " none" : bad) }' "$results"
