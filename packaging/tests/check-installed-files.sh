#!/bin/sh
# Installs the build tree into a scratch DESTDIR and checks what a desktop
# finds there: the program in a folder of its own with empty course folders,
# the launcher on PATH, a valid desktop entry and AppStream file, and the icons.
# Then installs the sample-course component alone and checks it is the course.
#   check-installed-files.sh <build dir> <app id> <version> <program dir> <built program dir>
set -eu
build=$1 id=$2 version=$3 programdir=$4 built=$5

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

DESTDIR="$tmp/default" cmake --install "$build" --prefix /usr >"$tmp/install.log" ||
  { cat "$tmp/install.log"; exit 1; }
root="$tmp/default/usr"

# --- layout
program="$root/$programdir/lexaria"
[ -f "$program" ] && [ -x "$program" ] || fail "no program at $programdir/lexaria"
file -b "$program" | grep -q '^ELF' || fail "$programdir/lexaria is not an ELF program"
if [ -L "$root/bin/lexaria" ]; then
  link=$(readlink "$root/bin/lexaria")
  [ "${link#/}" = "$link" ] || fail "bin/lexaria links to an absolute path: $link"
  [ "$(cd "$root/bin" && readlink -f lexaria)" = "$(readlink -f "$program")" ] ||
    fail "bin/lexaria -> $link does not reach the program"
else
  fail "bin/lexaria is not a symlink"
fi
for course in Pract Lab; do
  [ -d "$root/$programdir/$course" ] || fail "no empty $programdir/$course folder"
  [ -z "$(ls -A "$root/$programdir/$course" 2>/dev/null)" ] ||
    fail "$programdir/$course is not empty in the default install (the sample course is optional)"
done

# --- desktop entry
desktop="$root/share/applications/$id.desktop"
if [ -f "$desktop" ]; then
  # desktop-file-utils 0.26 (Debian 12) knows the Desktop Entry format up to
  # 1.4; SingleMainWindow and Version=1.5 are from 1.5. Everything else counts.
  desktop-file-validate "$desktop" >"$tmp/desktop.log" 2>&1 || true
  grep -v -e 'value "1.5" for key "Version"' -e 'key "SingleMainWindow"' -e ': hint: ' \
    "$tmp/desktop.log" >"$tmp/desktop-issues.log" || true
  if [ -s "$tmp/desktop-issues.log" ]; then
    cat "$tmp/desktop-issues.log"
    fail "desktop-file-validate"
  fi
  entry() { sed -n "s/^$1=//p" "$desktop"; }
  [ "$(entry Exec)" = lexaria ] || fail "Exec=$(entry Exec)"
  [ "$(entry Icon)" = "$id" ] || fail "Icon=$(entry Icon)"
  [ "$(entry Categories)" = "Education;Science;Physics;" ] || fail "Categories=$(entry Categories)"
  [ "$(entry SingleMainWindow)" = true ] || fail "SingleMainWindow=$(entry SingleMainWindow)"
  [ "$(entry Terminal)" = false ] || fail "Terminal=$(entry Terminal)"
  for key in 'Name' 'Name\[ru\]' 'Comment' 'Comment\[ru\]' 'Keywords' 'Keywords\[ru\]'; do
    [ -n "$(entry "$key")" ] || fail "no $key in the desktop entry"
  done
else
  fail "no share/applications/$id.desktop"
fi

# --- AppStream
metainfo="$root/share/metainfo/$id.metainfo.xml"
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate"
  # The installed tree as a whole: the launchable and the icon must be found.
  appstreamcli validate-tree --no-net "$tmp/default" || fail "appstreamcli validate-tree"
  grep -qF "<release version=\"$version\"" "$metainfo" || fail "no release $version in the metainfo"
  grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
else
  fail "no share/metainfo/$id.metainfo.xml"
fi

# --- icons
icons="$root/share/icons/hicolor"
file -b "$icons/scalable/apps/$id.svg" 2>/dev/null | grep -q 'SVG' || fail "no scalable SVG icon"
for size in 16 24 32 48 64 128 256; do
  png="$icons/${size}x${size}/apps/$id.png"
  file -b "$png" 2>/dev/null | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
    fail "icon ${size}x${size}: $(file -b "$png" 2>&1)"
done

# --- the sample course, alone
DESTDIR="$tmp/course" cmake --install "$build" --prefix /usr --component sample-course \
  >"$tmp/course.log" || { cat "$tmp/course.log"; exit 1; }
for course in Pract Lab; do
  ls "$tmp/course/usr/$programdir/$course/"*.pdf >/dev/null 2>&1 ||
    fail "the sample-course component has no PDFs in $programdir/$course"
  diff -r "$built/$course" "$tmp/course/usr/$programdir/$course" >/dev/null ||
    fail "$programdir/$course differs from the built sample course"
done
outside=$(cd "$tmp/course" && find . ! -type d | grep -v -e "^\./usr/$programdir/Pract/" \
  -e "^\./usr/$programdir/Lab/" || true)
[ -z "$outside" ] || fail "the sample-course component installs more: $outside"

[ "$failed" -eq 0 ] || exit 1
echo "installed files: layout, desktop entry, metainfo, icons and the sample course are right"
