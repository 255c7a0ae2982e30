#!/usr/bin/env bash
# Builds Siteplan and starts it on a demo program folder, against logger-sim on loopback.
#
#   scripts/run.sh [--reset] [--folder DIR] [--no-logger]
#
# The demo program folder (demo/ by default, ignored by git) is laid out by
# scripts/prepare-demo.sh: the built program with what it loads from its folder (the
# History window's module, the default picture Siteplantmp.jpg), refreshed on every run,
# and the configuration of two demo locations (data/demo/), whose count history
# history-demo fills with a week of readings when they have none. The configuration is
# copied in only when the folder has no locations.ini yet, so what the operator changes
# in the demo (dragged markers, new zones, new locations) stays from run to run; --reset
# throws the folder away and starts afresh.
#
# logger-sim listens on a port the system picks; every location of the folder whose
# logger is 127.0.0.1 gets that port written into the PortNumber line of its
# UnitConfig.ini (nothing else in the file changes). Closing the monitor stops the
# simulator. With --no-logger the simulator is stopped before the monitor starts, so
# nothing answers on that port and the monitor shows its connection failure.
#
# The simulated logger keeps day totals and goes on from where it stopped: its counters
# are kept in logger-sim.state in the folder, which history-demo writes at the end of the
# week it fills and logger-sim every minute and when it ends. So the live readings carry
# on from the filled history, and from the last run, without a jump.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

folder=$root/demo
reset=0
logger=1
while (($#)); do
  case $1 in
    --reset) reset=1 ;;
    --folder) folder=${2:?--folder needs a folder}; shift ;;
    --no-logger) logger=0 ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display to show the monitor on (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "        On a machine without one: xvfb-run -a -s '-screen 0 1280x1024x24' scripts/run.sh" >&2
  exit 1
fi

scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target siteplan siteplan_history_window_module \
  siteplan_web_view_module logger-sim \
  history-demo

build=$root/build/default
if ((reset)); then
  scripts/prepare-demo.sh --reset "$build" "$folder"
else
  scripts/prepare-demo.sh "$build" "$folder"
fi
folder=$(cd "$folder" && pwd)
state=$folder/logger-sim.state

sim_out=$(mktemp)
sim_pid=""
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$sim_out"
}
trap stop_sim EXIT
trap 'exit 130' INT TERM

# Hall B of the Exhibition Hall (Highway 2, bus address 3) has stopped: its marker
# turns red after six queries that find its receive counter unchanged.
"$build/tools/logger-sim/logger-sim" --port 0 --stale 2:3 --state "$state" >"$sim_out" &
sim_pid=$!
port=""
for _ in $(seq 50); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$sim_out")
  [ -n "$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "run.sh: logger-sim did not start" >&2
  exit 1
fi
if ((logger)); then
  echo "run.sh: logger-sim listening on 127.0.0.1:$port"
else
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  echo "run.sh: no logger; port $port is closed again"
fi

# The program finds its files whatever their case; so does this. (The bracket makes the
# last part a pattern, which nocaseglob then matches without regard to case.)
shopt -s nullglob nocaseglob
for ini in "$folder"/*/unitconfig.in[i]; do
  if grep -qiE $'^[ \t]*IPaddress[ \t]*=[ \t]*127\\.0\\.0\\.1[ \t]*\r?$' "$ini"; then
    sed -i -E $'s/^([ \t]*PortNumber[ \t]*=).*$/\\1'"$port"$'\r/I' "$ini"
  fi
done
shopt -u nullglob nocaseglob

status=0
"$folder/siteplan" || status=$?
exit "$status"
