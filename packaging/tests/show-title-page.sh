#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# Runs on an X display: starts the program through the given path, from
# another folder, and takes screenshots until the first page of the given PDF
# is seen in its window, or 30 seconds pass. Stops the program either way.
#   show-title-page.sh <program> <title page PDF> <screenshot.png>
#
# The largest area of pure white on the screen is the visible part of the page
# (the window's own surfaces are grey, and the pane's message page would be one
# white area with no page in it). That area is compared with the same page drawn
# by mutool at the same width: small grey copies of both, normalised RMSE, which
# must be well below the RMSE between that page and blank paper.
set -eu
program=$1 pdf=$2 shot=$3
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
program=$(absolute "$program") pdf=$(absolute "$pdf") shot=$(absolute "$shot")

tmp=$(mktemp -d)
pid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Prints WxH+X+Y of the largest 4-connected white area in the screenshot.
visible_page() {
  convert "$shot" -fill black +opaque white \
    -define connected-components:verbose=true \
    -connected-components 4 null: 2>/dev/null |
    awk '/srgb\(255,255,255\)|gray\(255\)|white$/ && $2 ~ /x/ { print $4, $2 }' |
    sort -n -r | head -n 1 | cut -d' ' -f2
}

# Sets against_page (screen to page) and against_white (page to blank paper).
compare_page() { # <geometry>
  width=${1%%x*}
  rest=${1#*x}
  height=${rest%%+*}
  convert "$shot" -crop "$1" +repage -colorspace Gray -resize 25% "$tmp/seen.png"
  [ -f "$tmp/reference-$width.png" ] ||
    mutool draw -q -F png -w "$width" -o "$tmp/reference-$width.png" "$pdf" 1 2>/dev/null
  convert "$tmp/reference-$width.png" -crop "${width}x${height}+0+0" +repage -colorspace Gray \
    -resize "$(identify -format '%wx%h!' "$tmp/seen.png")" "$tmp/expected.png"
  convert "$tmp/expected.png" -fill white -colorize 100 "$tmp/white.png"
  rmse() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'; }
  against_page=$(rmse "$tmp/seen.png" "$tmp/expected.png")
  against_white=$(rmse "$tmp/white.png" "$tmp/expected.png")
}

cd /
# The program has no command line: the platform comes from the environment.
QT_QPA_PLATFORM=xcb "$program" >"$tmp/program.log" 2>&1 &
pid=$!
look=""
deadline=$(($(date +%s) + 30))
while [ "$(date +%s)" -lt "$deadline" ]; do
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program exited"; cat "$tmp/program.log"; exit 1; }
  import -window root "$shot" 2>/dev/null || continue
  geometry=$(visible_page)
  [ -n "$geometry" ] || continue
  compare_page "$geometry"
  look="white area $geometry, RMSE to the page $against_page, page to blank $against_white"
  # The page must be much nearer the reference than blank paper is, and the
  # reference must be far enough from blank paper for that to mean something.
  if awk -v p="$against_page" -v w="$against_white" 'BEGIN { exit !(w > 0.02 && p * 4 < w) }'; then
    echo "title page seen: $look"
    exit 0
  fi
done
echo "FAIL: the title page did not appear; last look: ${look:-no white area}; screenshot: $shot"
cat "$tmp/program.log"
exit 1
