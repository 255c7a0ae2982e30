#!/usr/bin/env bash
# Pictures for the README: the running demo (docs/screenshot.png) and the zone display of
# the gallery at twice its size (docs/gallery-zone.png).
#
#   scripts/screenshot.sh [--wait SECONDS]
#
# Runs the demo of scripts/run.sh on a fresh folder (build/screenshot-demo) under a
# virtual display of 1280 x 1024 and photographs the window after SECONDS (310 by
# default: the stopped unit of the demo turns red once six queries, the one at start and
# five timer ticks a minute apart, have found its receive counter unchanged).
set -euo pipefail
cd "$(dirname "$0")/.."

wait_seconds=310
inside=0
while (($#)); do
  case $1 in
    --wait) wait_seconds=${2:?--wait needs seconds}; shift ;;
    --inside) inside=1 ;;
    *) echo "screenshot.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if ((!inside)); then
  scripts/setup.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target siteplan logger-sim siteplan-gallery
  gallery=$(mktemp -d)
  QT_QPA_PLATFORM=offscreen build/default/tools/gallery/siteplan-gallery "$gallery" --scale 2 >/dev/null
  cp "$gallery/zone.png" docs/gallery-zone.png
  rm -rf "$gallery"
  echo "screenshot.sh: docs/gallery-zone.png written"
  exec xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' "$0" --inside --wait "$wait_seconds"
fi

folder=build/screenshot-demo
rm -rf "$folder"
scripts/run.sh --folder "$folder" >build/screenshot-run.log 2>&1 &
run_pid=$!
stop_demo() {
  local monitor
  monitor=$(pgrep -P "$run_pid" -x siteplan || true)
  [ -n "$monitor" ] && kill "$monitor" 2>/dev/null
  wait "$run_pid" 2>/dev/null || true
}
trap stop_demo EXIT

# The window called Siteplan that is shown (the toolkit keeps hidden helper windows too).
shown_window() {
  local id
  for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Siteplan": .*/\1/p'); do
    if xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return
    fi
  done
}

window=""
for _ in $(seq 300); do
  window=$(shown_window)
  [ -n "$window" ] && break
  kill -0 "$run_pid" 2>/dev/null || { cat build/screenshot-run.log >&2; exit 1; }
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "screenshot.sh: the monitor's window did not appear (see build/screenshot-run.log)" >&2
  exit 1
fi

echo "screenshot.sh: window up; photographing it in ${wait_seconds} s"
sleep "$wait_seconds"
import -window "$window" docs/screenshot.png
echo "screenshot.sh: docs/screenshot.png written"
