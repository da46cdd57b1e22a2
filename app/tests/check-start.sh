#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# Runs on an X display with a window manager: starts the program plainly, then
# with toolkit options on its command line, and reads its main window back from
# the X server. The program has no command line, so both runs must show the
# same window: the exact caption, the client area of 729 x 554 under the menu,
# the outer frame centred on the desktop, and the same menu bar, pixel for pixel.
#   check-start.sh <program>
set -eu
program=$1
for tool in xdotool import compare timeout; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
caption="Лексария. Часть 3. Электричество и магнетизм. Физический лабораторный практикум"
tmp=$(mktemp -d)
pid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL ($run): $*"; failed=1; }
export LC_ALL=C.UTF-8

value() { xprop -id "$1" "$2" | sed -n 's/^[^=]*= //p'; }
number() { xwininfo -id "$1" | sed -n "s/^ *$2: *//p"; }

check() { # <name> <arguments...>
  run=$1
  shift
  "$program" "$@" >"$tmp/$run.log" 2>&1 &
  pid=$!
  # The pipe's status is head's: a search that timed out leaves the id empty.
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  [ -n "$window" ] || { fail "no window"; cat "$tmp/$run.log"; return; }
  # Framed by the window manager and drawn.
  tries=0
  until [ -n "$(value "$window" _NET_FRAME_EXTENTS)" ] || [ "$tries" -ge 100 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  sleep 1

  [ "$(value "$window" WM_NAME)" = "\"$caption\"" ] || fail "WM_NAME $(value "$window" WM_NAME)"
  [ "$(value "$window" _NET_WM_NAME)" = "\"$caption\"" ] ||
    fail "_NET_WM_NAME $(value "$window" _NET_WM_NAME)"
  width=$(number "$window" Width)
  height=$(number "$window" Height)
  [ "$width" -eq 729 ] || fail "client width $width"
  # 554 under a menu bar of some 20 pixels.
  [ "$height" -gt 554 ] && [ "$height" -lt 600 ] || fail "client height $height"

  # Outer frame = client grown by the frame extents (left, right, top, bottom).
  set -- $(value "$window" _NET_FRAME_EXTENTS | tr -d ,)
  left=$(($(number "$window" 'Absolute upper-left X') - $1))
  top=$(($(number "$window" 'Absolute upper-left Y') - $3))
  frame_width=$((width + $1 + $2))
  frame_height=$((height + $3 + $4))
  screen_width=$(xwininfo -root | sed -n 's/^ *Width: *//p')
  screen_height=$(xwininfo -root | sed -n 's/^ *Height: *//p')
  want_left=$(((screen_width - frame_width) / 2))
  want_top=$(((screen_height - frame_height) / 2))
  [ "$left,$top" = "$want_left,$want_top" ] ||
    fail "outer frame at $left,$top, centred would be $want_left,$want_top"

  import -window "$window" -crop 729x18+0+0 +repage "$tmp/$run-menu.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

check plain
check options -reverse -style Windows -qwindowtitle Wrong -qwindowgeometry 320x200+0+0 \
  -platform offscreen
run=options
differing=$(compare -metric AE "$tmp/plain-menu.png" "$tmp/options-menu.png" null: 2>&1 || true)
[ "$differing" = 0 ] || fail "the menu bar differs in $differing pixels"

[ "$failed" -eq 0 ] || exit 1
echo "the program took no toolkit options: caption, size, place and menu bar as without them"
