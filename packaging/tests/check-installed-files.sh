#!/bin/sh
# Installs the build tree into a scratch DESTDIR and checks what a desktop
# finds there: the program and the course check in a folder of their own with
# empty course folders, their launchers on PATH and their manual pages, a
# desktop entry that validates without a hint, the AppStream file, and the icons.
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
for name in lexaria lexaria-check-course lexaria-course-package; do
  if [ -L "$root/bin/$name" ]; then
    link=$(readlink "$root/bin/$name")
    [ "${link#/}" = "$link" ] || fail "bin/$name links to an absolute path: $link"
    [ "$(cd "$root/bin" && readlink -f $name)" = "$(readlink -f "$root/$programdir/$name")" ] ||
      fail "bin/$name -> $link does not reach $programdir/$name"
  else
    fail "bin/$name is not a symlink"
  fi
  for man in man/man1 man/ru/man1; do
    page="$root/share/$man/$name.1.gz"
    gzip -dc "$page" 2>/dev/null | grep -q "^\.TH " || fail "no manual page share/$man/$name.1.gz"
  done
done
for name in lexaria-check-course lexaria-course-package; do
  [ -x "$root/$programdir/$name" ] || fail "no $programdir/$name"
done
[ -f "$root/share/doc/lexaria/README.md" ] || fail "no share/doc/lexaria/README.md"
[ -f "$root/share/doc/lexaria/examples/course-texts.json" ] ||
  fail "no share/doc/lexaria/examples/course-texts.json"
for course in Pract Lab; do
  [ -d "$root/$programdir/$course" ] || fail "no empty $programdir/$course folder"
  [ -z "$(ls -A "$root/$programdir/$course" 2>/dev/null)" ] ||
    fail "$programdir/$course is not empty in the default install (the sample course is optional)"
done

# --- desktop entry
desktop="$root/share/applications/$id.desktop"
if [ -f "$desktop" ]; then
  # Not an error, warning or hint from desktop-file-utils 0.26 (Debian 12).
  desktop-file-validate "$desktop" >"$tmp/desktop.log" 2>&1 || true
  if [ -s "$tmp/desktop.log" ]; then
    cat "$tmp/desktop.log"
    fail "desktop-file-validate"
  fi
  entry() { sed -n "s/^$1=//p" "$desktop"; }
  [ "$(entry Exec)" = lexaria ] || fail "Exec=$(entry Exec)"
  [ "$(entry Icon)" = "$id" ] || fail "Icon=$(entry Icon)"
  [ "$(entry Categories)" = "Education;Physics;" ] || fail "Categories=$(entry Categories)"
  [ "$(entry X-GNOME-SingleWindow)" = true ] || fail "X-GNOME-SingleWindow=$(entry X-GNOME-SingleWindow)"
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
