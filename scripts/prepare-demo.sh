#!/usr/bin/env bash
# Lays out a demo program folder from a build, as scripts/run.sh starts the demo in:
#
#   scripts/prepare-demo.sh [--reset] [--days N] BUILD FOLDER
#
# BUILD is a build folder of the program (build/default for run.sh; the tests give their
# own). FOLDER gets what the program loads from its own folder, copied afresh every time
# (the program reads and writes everything beside itself, so these are copies, not
# links); the configuration of the two demo locations (data/demo/) only when it has no
# locations.ini yet, so what the operator changes in the demo stays; and a week of count
# history for the demo's own locations when they have none (history-demo; --days N fills
# N whole days before today instead), a reading a minute up to now, with the simulated
# logger's counters at the end of it in FOLDER/logger-sim.state. --reset empties FOLDER
# first, but only a folder this script made (one that holds a siteplan and a
# locations.ini) or an empty one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

reset=0
days=()
while (($# > 2)); do
  case $1 in
    --reset) reset=1 ;;
    --days) days=(--days "${2:?--days needs a number}"); shift ;;
    *) break ;;
  esac
  shift
done
if (($# != 2)); then
  echo "prepare-demo.sh: usage: prepare-demo.sh [--reset] [--days N] BUILD FOLDER" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
mkdir -p "$2"
folder=$(cd "$2" && pwd)

if ((reset)); then
  if [ -f "$folder/siteplan" ] && [ -f "$folder/locations.ini" ]; then
    find "$folder" -mindepth 1 -delete
  elif [ -n "$(ls -A "$folder")" ]; then
    echo "prepare-demo.sh: $folder does not look like a demo folder; not resetting it" >&2
    exit 1
  fi
fi

# What the program loads from its own folder: itself, the modules of the History window
# and the web view (a build other than the package's keeps them beside the program) and
# the default picture.
cp -f "$build/bin/siteplan" "$build/bin/siteplan-history-window.so" \
  "$build/bin/siteplan-web-view.so" "$folder/"
if [ -f "$build/bin/Siteplantmp.jpg" ]; then
  cp -f "$build/bin/Siteplantmp.jpg" "$folder/"
else
  cp -f "$root/data/Siteplantmp.jpg" "$folder/"
fi

if [ ! -f "$folder/locations.ini" ]; then
  cp -R "$root/data/demo/." "$folder/"
  rm -f "$folder/.gitattributes"
  echo "prepare-demo.sh: demo locations written to $folder"
fi

# A history the demo's locations have is kept, and a location added in the demo is
# never filled. Both locations are on the one simulated logger, each on bus addresses
# of its own, so one state file holds the counters of both.
mapfile -t demo_locations < <(tail -n +2 "$root/data/demo/locations.ini" | tr -d '\r' | sed '/^$/d')
"$build/tools/history-demo/history-demo" "${days[@]}" --state "$folder/logger-sim.state" "$folder" \
  "${demo_locations[@]}" ||
  echo "prepare-demo.sh: the demo history could not be filled; the monitor starts without it" >&2
