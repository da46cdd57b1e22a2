#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# Runs a command on a virtual X screen of 1280 x 1024 under a real window
# manager (openbox), which this script starts and stops. Exit code 77 (skipped)
# when Xvfb or openbox is not installed.
#   run-under-window-manager.sh <command> [<argument> ...]
set -eu
for tool in xvfb-run openbox xprop xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -n "${LEXARIA_ON_WINDOW_MANAGER:-}" ] || {
  LEXARIA_ON_WINDOW_MANAGER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    sh "$0" "$@"
}
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
# Ready when the manager names its check window on the root.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || { echo "FAIL: openbox did not start"; exit 1; }
  sleep 0.1
done
export QT_QPA_PLATFORM=xcb
"$@"
