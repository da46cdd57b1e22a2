#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# Compiles the configured Windows resource script with MinGW's windres, reads
# the result back and checks the version information, the icon and the manifest.
#   check-windows-resources.sh <lexaria.rc> <version> <version as 1,0,0,0>
# Exits 77 (skipped) when windres is not installed.
set -eu
rc=$1 version=$2 numbers=$3

windres=$(command -v x86_64-w64-mingw32-windres || true)
[ -n "$windres" ] || { echo "x86_64-w64-mingw32-windres not installed: skipped"; exit 77; }

# windres preprocesses with the MinGW compiler; without it the host's cpp does,
# which is enough since the script includes no platform headers.
set -- "$windres"
if ! command -v x86_64-w64-mingw32-gcc >/dev/null; then
  set -- "$@" --preprocessor=cpp
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$@" -i "$rc" -O coff -o "$tmp/lexaria.res.o"
"$@" -i "$rc" -O res -o "$tmp/lexaria.res"
"$windres" -i "$tmp/lexaria.res" -O rc -o "$tmp/decompiled.rc"

failed=0
expect() { # <what> <fixed string>
  if ! grep -qF -- "$2" "$tmp/decompiled.rc"; then
    echo "FAIL: $1: no \"$2\" in the compiled resources"
    failed=1
  fi
}
spaced=$(echo "$numbers" | sed 's/,/, /g')
expect "file version" "FILEVERSION $spaced"
expect "product version" "PRODUCTVERSION $spaced"
expect "file version string" "VALUE \"FileVersion\", \"$version\""
expect "product version string" "VALUE \"ProductVersion\", \"$version\""
expect "Russian, Unicode string table" 'BLOCK "041904b0"'
# "Лексария" as windres writes UTF-16 back out: the UTF-8 code page was honoured.
expect "product name" 'VALUE "ProductName", L"\x041b\x0435\x043a\x0441\x0430\x0440\x0438\x044f"'
# Seven sizes in 32-bit colour, the four smallest also in 256 colours.
expect "icon with every size" "Has 11 elements"
expect "application manifest" "1 24 /* RT_MANIFEST */"

for text in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' 'level="asInvoker"'; do
  if ! grep -qaF -- "$text" "$tmp/lexaria.res"; then
    echo "FAIL: manifest: no $text"
    failed=1
  fi
done

if [ "$failed" -ne 0 ]; then
  sed -n '/VERSIONINFO/,$p' "$tmp/decompiled.rc" | grep -v "^ *0x\|^ *'" | head -40
  exit 1
fi
echo "windows resources: version $version ($numbers), 7-size icon, manifest"
