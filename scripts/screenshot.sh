#!/usr/bin/env bash
# Pictures for the README: the running demo (docs/screenshot.png) and the zone display of
# the gallery at twice its size (docs/gallery-zone.png); with --history the History window
# of the demo (docs/screenshot-history.png).
#
#   scripts/screenshot.sh [--wait SECONDS] [--out FILE] [--zones N] [--no-logger]
#   scripts/screenshot.sh --history [--folder DIR] [--day YYYY-MM-DD] [--out FILE]
#
# Runs the demo of scripts/run.sh on a fresh folder (build/screenshot-demo) under a
# virtual display of 1280 x 1024 and photographs the window after SECONDS (310 by
# default: the stopped unit of the demo turns red once six queries, the one at start and
# five timer ticks a minute apart, have found its receive counter unchanged).
#
# For looking at the layout: --out writes the window elsewhere (and leaves the gallery
# picture alone), --zones gives the Exhibition Hall N zones (1 to 25) instead of its five,
# --no-logger lets nothing answer, to see the connection failure.
#
# --history opens the History window of the first location of a program folder that
# holds a history, as the operator does from the main window, on today (or --day) with the
# same weekday a week before laid over it, 15-minute totals, and photographs it off screen
# (tools/history-shot). The folder is DIR, or by default a fresh build/screenshot-demo that
# history-demo fills with the week up to now as scripts/run.sh does.
set -euo pipefail

wait_seconds=310
out=""
zones=""
logger_option=""
inside=0
history=0
history_folder=""
history_day=""
while (($#)); do
  case $1 in
    --history) history=1 ;;
    --folder) history_folder=${2:?--folder needs a folder}; shift ;;
    --day) history_day=${2:?--day needs a date}; shift ;;
    --wait) wait_seconds=${2:?--wait needs seconds}; shift ;;
    --out) out=$(realpath -m "${2:?--out needs a file}"); shift ;;
    --zones) zones=${2:?--zones needs a number}; shift ;;
    --no-logger) logger_option=--no-logger ;;
    --inside) inside=1 ;;
    *) echo "screenshot.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
cd "$(dirname "$0")/.."

# A fresh demo folder with the demo's configuration, as scripts/run.sh lays it out.
fresh_demo_folder() {
  rm -rf "$1"
  mkdir -p "$1"
  cp -R data/demo/. "$1/"
  rm -f "$1/.gitattributes"
}

if ((history)); then
  out=${out:-$PWD/docs/screenshot-history.png}
  if [ -n "$history_folder" ] && [ ! -f "$history_folder/locations.ini" ]; then
    echo "screenshot.sh: $history_folder is no program folder (give one that scripts/run.sh made)" >&2
    exit 2
  fi
  scripts/setup.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target siteplan-history-shot history-demo
  if [ -z "$history_folder" ]; then
    history_folder=build/screenshot-demo
    fresh_demo_folder "$history_folder"
    mapfile -t demo_locations < <(tail -n +2 data/demo/locations.ini | tr -d '\r' | sed '/^$/d')
    build/default/tools/history-demo/history-demo --state "$history_folder/logger-sim.state" \
      "$history_folder" "${demo_locations[@]}"
  fi
  QT_QPA_PLATFORM=offscreen build/default/tools/history-shot/siteplan-history-shot \
    "$history_folder" "$out" --compare ${history_day:+--day "$history_day"}
  echo "screenshot.sh: $out written"
  exit 0
fi

if [ -n "$zones" ] && ! { [ "$zones" -ge 1 ] && [ "$zones" -le 25 ]; } 2>/dev/null; then
  echo "screenshot.sh: --zones takes 1 to 25" >&2
  exit 2
fi

if ((!inside)); then
  scripts/setup.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target siteplan logger-sim siteplan-gallery
  if [ -z "$out" ]; then
    gallery=$(mktemp -d)
    QT_QPA_PLATFORM=offscreen build/default/tools/gallery/siteplan-gallery "$gallery" --scale 2 >/dev/null
    cp "$gallery/zone.png" docs/gallery-zone.png
    rm -rf "$gallery"
    echo "screenshot.sh: docs/gallery-zone.png written"
  fi
  exec xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' "$0" --inside --wait "$wait_seconds" \
    ${out:+--out "$out"} ${zones:+--zones "$zones"} $logger_option
fi
out=${out:-$PWD/docs/screenshot.png}

# The demo folder is laid out here rather than by run.sh, so that its zones can be changed
# before the monitor starts; run.sh leaves a folder with a locations.ini as it is.
folder=build/screenshot-demo
fresh_demo_folder "$folder"
if [ -n "$zones" ]; then
  {
    printf '[VXQsiteplan zoneconfiguration]\r\n\r\n'
    for ((z = 1; z <= zones; z++)); do
      printf '[Zone]\r\nID=%d\r\nName=Zone %d\r\nCtype=0\r\nCH=+A%d\r\nCH=-B%d\r\n\r\n' \
        "$z" "$z" $(((z - 1) % 5 + 1)) $((z % 5 + 1))
    done
  } >"$folder/Exhibition Hall/Zone.ini"
fi
scripts/run.sh --folder "$folder" $logger_option >build/screenshot-run.log 2>&1 &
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
import -window "$window" "$out"
echo "screenshot.sh: $out written"
