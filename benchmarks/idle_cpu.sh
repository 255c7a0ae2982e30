#!/usr/bin/env bash
# The monitor's CPU while it only watches: a location at full size (128 units on two
# buses, 25 zones, every zone with limits) checking its logger every 5 s, against
# logger-sim on loopback, under Xvfb. Prints the CPU the monitor used over SECONDS as a
# share of one core, from /proc/PID/stat (user + system time), after a settling minute.
#
#   benchmarks/idle_cpu.sh [SECONDS] [CHECK_EVERY]     (default 60 and 5; preset default)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
check=${2:-5}
build=${SITEPLAN_BUILD:-build/default}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' "$0" "$seconds" "$check"
fi

folder=$(mktemp -d)
trap 'kill $app $sim 2>/dev/null; wait 2>/dev/null; rm -rf "$folder"' EXIT
cp "$build/bin/siteplan" "$folder/"
cp data/Siteplantmp.jpg "$folder/"
mkdir "$folder/Full"
cp "data/demo/Exhibition Hall/siteplan.jpg" "$folder/Full/"
printf '[VXQsiteplan locationconfiguration]\r\n\r\nFull\r\n' >"$folder/locations.ini"

"$build/tools/logger-sim/logger-sim" --port 0 --rate 60 >"$folder/sim.out" &
sim=$!
port=""
for _ in $(seq 50); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$folder/sim.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "idle_cpu.sh: logger-sim did not start" >&2; exit 1; }

{
  printf '[VXQsiteplan Configuration]\r\n\r\nLocationName=Full\r\nIPaddress=127.0.0.1\r\nPortNumber=%s\r\n' "$port"
  for ((i = 1; i <= 128; i++)); do
    printf '\r\n[Location]\r\nID=%d\r\nName=Unit %d\r\nHighway=%d\r\nAddress=%d\r\nSensorType=0\r\nChannelA=1\r\nChannelB=2\r\nXpos=%d\r\nYpos=%d\r\nCor1=100\r\nCor2=100\r\n' \
      "$i" "$i" $((i <= 64 ? 1 : 2)) $(((i - 1) % 64 + 1)) $((300 + (i - 1) / 16 * 700)) $((200 + (i - 1) % 16 * 600))
  done
} >"$folder/Full/UnitConfig.ini"
{
  printf '[VXQsiteplan zoneconfiguration]\r\n'
  for ((z = 1; z <= 25; z++)); do
    printf '\r\n[Zone]\r\nID=%d\r\nName=Area %d\r\nCtype=0\r\n' "$z" "$z"
    for ((j = 1; j <= 5; j++)); do
      printf 'CH=+A%d\r\nCH=-B%d\r\n' $(((z - 1) * 5 + j)) $(((z - 1) * 5 + j))
    done
  done
} >"$folder/Full/Zone.ini"
{
  printf '[Siteplan zone limits]\r\n\r\n[Location]\r\nHoldSeconds=0\r\nCheckEverySeconds=%s\r\n' "$check"
  for ((z = 1; z <= 25; z++)); do
    printf '\r\n[Zone]\r\nID=%d\r\nWarnAt=200\r\nFullAt=300\r\n' "$z"
  done
} >"$folder/Full/ZoneLimits.ini"

"$folder/siteplan" >"$folder/app.log" 2>&1 &
app=$!
sleep 60 # start-up and the first ticks
ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v c="$check" 'BEGIN {
  printf "idle_cpu.sh: checks every %d s, %d s measured: %.3f s of CPU, %.2f %% of one core\n",
    c, s, t / hz, 100 * t / hz / s }'
