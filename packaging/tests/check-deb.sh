#!/bin/sh
# Builds the Debian package from this build tree, checks its control fields and
# files, unpacks it into a scratch root and starts the program there through
# its bin/ symlink on a virtual X display. The program must find the course
# beside its real path and show the title page: the page seen on the screen is
# compared with the same page drawn by mutool.
#   check-deb.sh <build dir> <version> <program dir>
# The last screenshot is kept as packaging_deb-screen.png in the working folder.
set -eu
build=$1 version=$2 programdir=$3
title_page=Pract/TitlistEl.pdf
shot="$(pwd)/packaging_deb-screen.png"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# --- build the package from this tree (CPack's preinstall step finds it built)
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; exit 1; }
deb="$tmp/out/lexaria_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { cat "$tmp/cpack.log"; ls "$tmp/out"; echo "FAIL: no $deb"; exit 1; }

# --- control fields
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lexaria ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = education ] || fail "Section: $(field Section)"
[ "$(field Recommends)" = fonts-wine ] || fail "Recommends: $(field Recommends)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# Depends is what dpkg-shlibdeps found in the program (Qt's widgets and the C
# library) and Qt's translations.
depends=$(field Depends)
for lib in libc6 libqt6widgets6 libqt6gui6 libqt6core6 qt6-translations-l10n; do
  echo "$depends" | grep -q "\\b$lib\\b" || fail "Depends lacks $lib: $depends"
done

# --- files
dpkg-deb -c "$deb" >"$tmp/contents.txt"
grep -q "^l.* \./usr/bin/lexaria -> \.\./lib/lexaria/lexaria$" "$tmp/contents.txt" ||
  fail "no usr/bin/lexaria symlink to ../lib/lexaria/lexaria"
grep -q "^-rwxr-xr-x .* \./usr/$programdir/lexaria$" "$tmp/contents.txt" ||
  fail "no executable usr/$programdir/lexaria"
grep -q " \./usr/$programdir/$title_page$" "$tmp/contents.txt" ||
  fail "the sample course is not in the package"
grep -q " \./usr/share/applications/org\.lexaria\.Lexaria\.desktop$" "$tmp/contents.txt" ||
  fail "no desktop entry in the package"
grep -q " \./usr/share/doc/lexaria/copyright$" "$tmp/contents.txt" ||
  fail "no copyright file in the package"
if grep -v " \./usr/" "$tmp/contents.txt" | grep -vq " \./$"; then
  fail "files outside /usr: $(grep -v ' \./usr/' "$tmp/contents.txt")"
fi
file -b "$deb" | grep -q "Debian binary package" || fail "$(file -b "$deb")"

dpkg-deb -x "$deb" "$tmp/root"
program="$tmp/root/usr/$programdir/lexaria"
file -b "$program" | grep -q "stripped" && ! file -b "$program" | grep -q "not stripped" ||
  fail "the packaged program is not stripped"

# --- start it through the symlink and look at the screen
[ "$failed" -eq 0 ] || exit 1
xvfb-run -a -s "-screen 0 1024x768x24" \
  sh "$(dirname "$0")/show-title-page.sh" "$tmp/root/usr/bin/lexaria" \
  "$tmp/root/usr/$programdir/$title_page" "$shot" || exit 1
echo "package $(basename "$deb"): fields, files and the title page on screen are right"
