#!/bin/sh
# Runs a command on a virtual X screen of 1280 x 1024 under a real window
# manager, which this script starts and stops: openbox, or the one named by
# LEXARIA_WINDOW_MANAGER (openbox or icewm). LEXARIA_SCREEN_DPI sets the
# screen's Xft.dpi (96 unless given), which the toolkit scales by. Exit code
# 77 (skipped) when Xvfb or the window manager is not installed.
#   run-under-window-manager.sh <command> [<argument> ...]
set -eu
manager=${LEXARIA_WINDOW_MANAGER:-openbox}
for tool in xvfb-run "$manager" xprop xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -n "${LEXARIA_ON_WINDOW_MANAGER:-}" ] || {
  LEXARIA_ON_WINDOW_MANAGER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    sh "$0" "$@"
}
home=$(mktemp -d)
case "$manager" in
  openbox) openbox --sm-disable >/dev/null 2>&1 & ;;
  # Its own configuration left out: the defaults, whatever the user has set.
  icewm) HOME=$home icewm >/dev/null 2>&1 & ;;
  *) echo "FAIL: unknown window manager $manager"; exit 1 ;;
esac
wm=$!
trap 'kill "$wm" 2>/dev/null || true; rm -rf "$home"' EXIT
# Ready when the manager names its check window on the root.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || { echo "FAIL: $manager did not start"; exit 1; }
  sleep 0.1
done
# Once the manager holds the server: it resets, dropping the root's
# properties, when its last client leaves.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	${LEXARIA_SCREEN_DPI:-96}"
export QT_QPA_PLATFORM=xcb
"$@"
