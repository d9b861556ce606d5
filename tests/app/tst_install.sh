#!/usr/bin/env bash
# Installs the built project into a temporary root and builds the .deb, then checks what a
# desktop and a package manager see: the program (it runs its self-check from there), a valid
# desktop entry that opens images, the icon, valid AppStream data for this version, and a
# package whose Depends name the shared libraries the program needs. Installing the .deb is
# left to a person (see README): the test may run as root on a machine it must not change.
# Usage: tst_install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
id=org.example.Larkspindle

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" >/dev/null 2>&1 || fail "$what"; }

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

files=(usr/bin/larkspindle
       usr/share/applications/$id.desktop
       usr/share/icons/hicolor/scalable/apps/$id.svg
       usr/share/icons/hicolor/48x48/apps/$id.png
       usr/share/icons/hicolor/128x128/apps/$id.png
       usr/share/metainfo/$id.metainfo.xml
       usr/share/man/man1/larkspindle.1.gz
       usr/share/doc/larkspindle/copyright
       usr/share/doc/larkspindle/changelog.gz
       usr/share/doc/larkspindle/LICENSE-DejaVu)
for f in "${files[@]}"; do
  [ -f "$root/$f" ] || fail "not installed: /$f"
done
installed=$(cd "$root" && find . -type f | sort)
[ "$(echo "$installed" | wc -l)" -eq ${#files[@]} ] || fail "unexpected files installed: $installed"

# The PNG icons are the sizes their folders say.
for size in 48 128; do
  [ "$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png" 2>/dev/null)" \
    = "${size}x$size" ] || fail "the ${size}px icon is not ${size} × $size"
done

# The manual page reads, names this version and every command-line form.
page=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/larkspindle.1.gz" 2>"$work/man.err")
[ -s "$work/man.err" ] && fail "man warns: $(cat "$work/man.err")"
for word in "Larkspindle $version" --prepare --selftest --help --version --keep-clipboard \
            org.example.Larkspindle; do
  [[ "$page" == *"$word"* ]] || fail "the manual page lacks $word"
done

# Copyright: machine-readable, and it does not claim a licence that was never chosen.
copyright=$root/usr/share/doc/larkspindle/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not in the machine-readable format"
if [ ! -e "$(dirname "$0")/../../LICENSE" ]; then
  grep -q '^License: not-chosen-yet' "$copyright" || fail "the copyright file names a licence"
fi
zcat "$root/usr/share/doc/larkspindle/changelog.gz" | head -n 1 \
  | grep -q "^larkspindle ($version)" || fail "the changelog does not start with $version"
[ -x "$root/usr/bin/larkspindle" ] || fail "the program is not executable"

# The installed program, not the one in the build folder, works on its own.
HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TMPDIR=$work \
  QT_QPA_PLATFORM=offscreen "$root/usr/bin/larkspindle" --selftest >"$work/selftest.out" 2>&1 \
  || fail "the installed program's self-check: $(cat "$work/selftest.out")"

desktop=$root/usr/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
for line in 'Name=Larkspindle' 'Exec=larkspindle %F' 'Categories=Graphics;Utility;' \
            'MimeType=image/png;image/jpeg;image/heic;' "Icon=$id" 'Type=Application'; do
  grep -qxF "$line" "$desktop" || fail "desktop entry lacks: $line"
done

svg=$root/usr/share/icons/hicolor/scalable/apps/$id.svg
grep -q '<svg' "$svg" || fail "the icon is no SVG"
# The icon must draw: render it and look for the red oval on the light tile.
if command -v convert >/dev/null; then
  centre=$(convert "$svg" -resize 256x256 -format '%[pixel:p{128,128}]' info:)
  rim=$(convert "$svg" -resize 256x256 -format '%[pixel:p{128,78}]' info:)
  case "$centre" in *244,241,234*|*'#F4F1EA'*) ;; *) fail "icon centre is $centre, not the tile";; esac
  case "$rim" in *237,28,36*|*'#ED1C24'*|*red*) ;; *) fail "icon oval rim is $rim, not red";; esac
fi

metainfo=$root/usr/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "metainfo does not name the desktop entry"
# No address that leads nowhere: any web address in it must not be a placeholder.
grep -q 'example\.\(org\|com\)' "$metainfo" && fail "metainfo names a placeholder address"

# The package.
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(find "$work/pkg" -maxdepth 1 -name 'larkspindle_*.deb' | head -n 1)
if [ -z "$deb" ]; then
  fail "no .deb built"
else
  info=$(dpkg-deb -I "$deb")
  echo "$info" | grep -qx " Package: larkspindle" || fail "package name"
  echo "$info" | grep -qx " Version: $version" || fail "package version"
  depends=$(echo "$info" | sed -n 's/^ Depends: //p')
  for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libvips42 libglib2.0-0 \
             libexif12; do
    [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] \
      || fail "Depends lacks $lib: $depends"
  done
  contents=$(dpkg-deb -c "$deb")
  for f in "${files[@]}"; do
    echo "$contents" | grep -q " ./$f\$" || fail ".deb lacks /$f"
  done
  echo "$info" | grep -q "^ Homepage:" && fail "the package names a homepage that does not exist"
  echo "$contents" | grep -q '^-rwxr-xr-x root/root .* ./usr/bin/larkspindle$' \
    || fail "the program in the .deb is not an executable owned by root"
  # Unpacked, it is the same program (stripped), and runs.
  dpkg-deb -x "$deb" "$work/unpacked"
  QT_QPA_PLATFORM=offscreen HOME=$work/home TMPDIR=$work \
    "$work/unpacked/usr/bin/larkspindle" --selftest >/dev/null 2>&1 \
    || fail "the packaged program's self-check"
  echo "built $(basename "$deb"), Depends: $depends"
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install and package: all checks passed"
