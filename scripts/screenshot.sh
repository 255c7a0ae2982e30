#!/usr/bin/env bash
# Runs Siteplan on a virtual screen against logger-sim and takes a screenshot.
#
#   scripts/screenshot.sh [build-dir] [output.png] [zones] [no-logger]
#
# build-dir defaults to build/default (its bin/ holds siteplan and logger-sim's
# build tree holds logger-sim); the picture goes to screenshot.png. A demo
# program folder is made in a temporary folder: one location, "Demo", with a
# drawn floor plan, eight units and `zones` zones (default 8). With "no-logger"
# nothing answers on the logger's port, to see the start-up failure text.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
out=$(realpath -m "${2:-screenshot.png}")
zones=${3:-8}
logger=${4:-logger}

app="$build/bin/siteplan"
sim="$build/tools/logger-sim/logger-sim"
for f in "$app" "$sim"; do
  [ -x "$f" ] || { echo "screenshot: $f missing; build first" >&2; exit 1; }
done

demo=$(mktemp -d)
cleanup() {
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT

cp "$app" "$demo/siteplan"
cp data/Siteplantmp.jpg "$demo/"
mkdir "$demo/Demo"
printf '[VXQsiteplan locationconfiguration]\r\n\r\nDemo\r\nWarehouse\r\n' > "$demo/locations.ini"

# A floor plan: outer walls, rooms, doors, names.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
convert -size 720x450 xc:'#fbfaf6' \
  -fill none -stroke '#6b6b6b' -strokewidth 6 -draw 'rectangle 20,20 700,430' \
  -strokewidth 3 \
  -draw 'line 260,20 260,300' -draw 'line 480,20 480,300' \
  -draw 'line 20,300 620,300' -draw 'line 680,300 700,300' \
  -stroke '#fbfaf6' -strokewidth 8 \
  -draw 'line 120,300 180,300' -draw 'line 330,300 400,300' -draw 'line 550,300 610,300' \
  -draw 'line 330,430 420,430' \
  -stroke none -fill '#e9eef3' -draw 'rectangle 23,303 697,427' \
  -fill '#8a8a8a' -font "$font" -pointsize 16 \
  -annotate +95+160 'Shop A' -annotate +330+160 'Shop B' -annotate +560+160 'Cafe' \
  -annotate +300+380 'Mall' -annotate +345+447 '' \
  "$demo/Demo/siteplan.jpg"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
if [ "$logger" != no-logger ]; then
  "$sim" --port "$port" --rate 3000 >/dev/null 2>&1 &
  sim_pid=$!
fi

unit() { # id name highway address type chA chB xpos(top) ypos(left)
  printf '[Location]\r\nID=%s\r\nName=%s\r\nHighway=%s\r\nAddress=%s\r\nSensorType=%s\r\nChannelA=%s\r\nChannelB=%s\r\nXpos=%s\r\nYpos=%s\r\nCor1=100\r\nCor2=100\r\n\r\n' "$@"
}
{
  printf '[VXQsiteplan Configuration]\r\n\r\nLocationName=Demo Mall\r\nIPaddress=127.0.0.1\r\nPortNumber=%s\r\n\r\n' "$port"
  unit 1 "Shop A door" 1 1 0 1 2 4290 2070
  unit 2 "Shop B door" 1 2 0 1 2 4290 5370
  unit 3 "Cafe door" 1 3 0 1 2 4290 8670
  unit 4 "Main entrance" 1 4 0 1 2 6300 5520
  unit 5 "Shop A till" 2 1 1 1 0 1500 1500
  unit 6 "Shop B till" 2 2 1 1 0 1500 4800
  unit 7 "Cafe till" 2 3 2 1 0 1500 8100
  unit 8 "Service door" 1 5 0 3 4 4290 10200
} > "$demo/Demo/UnitConfig.ini"

names=("Mall inside" "Shop A" "Shop B" "Cafe" "Entrance in" "Tills" "Service" "Cafe tills"
       "Zone 9" "Zone 10" "Zone 11" "Zone 12" "Zone 13" "Zone 14" "Zone 15" "Zone 16"
       "Zone 17" "Zone 18" "Zone 19" "Zone 20" "Zone 21" "Zone 22" "Zone 23" "Zone 24" "Zone 25")
{
  printf '[VXQsiteplan zoneconfiguration]\r\n\r\n'
  for ((z = 1; z <= zones; z++)); do
    unit_id=$(( (z - 1) % 8 + 1 ))
    printf '[Zone]\r\nID=%s\r\nName=%s\r\nCtype=0\r\nCH=+A%s\r\nCH=-B%s\r\n\r\n' \
      "$z" "${names[z - 1]}" "$unit_id" "$(( z % 8 + 1 ))"
  done
} > "$demo/Demo/Zone.ini"

# Let the counters grow a little before the first query.
sleep 2
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "
  '$demo/siteplan' >/dev/null 2>&1 &
  app=\$!
  sleep 8
  import -window root '$out'
  kill \$app
"
# Only the window: the bare screen around it is cut away.
convert "$out" -trim +repage "$out"
echo "screenshot: $out"
