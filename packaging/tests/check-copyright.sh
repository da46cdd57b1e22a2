#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# The program package's copyright file against what the build links into the
# engine helper: every static library on the helper's link line that comes
# from a Debian package has the stanzas of its upstream (named as that
# package's own copyright file names it), every family of fonts built into the
# helper has its stanza, every licence named has its text, and no path of the
# build is in it.
#   check-copyright.sh <copyright> <engine helper> <its link line (link.txt)>
set -eu
copyright=$1 engine=$2 link=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }

[ -s "$copyright" ] || { echo "FAIL: no $copyright"; exit 1; }
[ -r "$link" ] || { echo "FAIL: no link line $link"; exit 1; }
stanza() { grep -q "^Files: $1\$" "$copyright"; }

# --- the static libraries of other projects on the link line
statics=$(tr ' ' '\n' <"$link" | grep '^/.*\.a$' || true)
[ -n "$statics" ] || fail "no static library on the link line: $(cat "$link")"
for library in $statics; do
  package=$(dpkg-query -S "$library" 2>/dev/null | sed 's/:.*//' | head -n 1)
  [ -n "$package" ] || { fail "$library belongs to no Debian package"; continue; }
  theirs="/usr/share/doc/$package/copyright"
  upstream=$(sed -n 's/^Upstream-Name: *//p' "$theirs" | head -n 1)
  [ -n "$upstream" ] || { fail "$theirs names no upstream"; continue; }
  stanza "$upstream/\\*" || fail "$library ($package): no Files: $upstream/* stanza"
  # The holders of the upstream's main stanza, word for word.
  holder=$(awk 'BEGIN { RS = "" } /^Files: \*\n/ { print; exit }' "$theirs" |
    sed -n 's/^Copyright: *//p')
  grep -qF "Copyright: $holder" "$copyright" || fail "$library: no Copyright: $holder"
done

# --- the fonts built into the helper, by family (MuPDF's resources/fonts/<family>/)
families=$(nm "$engine" | sed -n 's/.*_binary_resources_fonts_\([a-z]*\)_.*_start$/\1/p' | sort -u)
[ -n "$families" ] || fail "no font found in $engine (stripped?)"
for family in $families; do
  stanza "mupdf/resources/fonts/$family/\\*" ||
    fail "the helper has the $family fonts but the copyright file no stanza for them"
done

# --- every licence named has its text, in place or in a paragraph of its own
for name in $(sed -n 's/^License: *\([^ ]*\)$/\1/p' "$copyright" | sort -u); do
  awk -v name="$name" 'BEGIN { RS = ""; found = 0 }
    { n = split($0, lines, "\n")
      for (i = 1; i < n; i++)
        if (lines[i] == "License: " name && lines[i + 1] ~ /^ /) found = 1 }
    END { exit !found }' "$copyright" || fail "no text of the licence $name"
done

# --- nothing of the machine it was made on
grep -q -e "$(pwd)" -e "/build/" "$copyright" && fail "the copyright file names a build path"

[ "$failed" -eq 0 ] || exit 1
echo "copyright: $(echo $statics | wc -w) static libraries, fonts ($(echo $families)), $(grep -c '^Files:' "$copyright") stanzas"
