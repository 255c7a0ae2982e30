#!/usr/bin/env bash
# Draws the site plans of the two demo locations with ImageMagick, a small exhibition
# hall and a depot yard, and the desktop icon (two PNG sizes and an SVG). The results
# are committed (data/demo/, dist/); run this only to change them. The marker positions in the demo's
# UnitConfig.ini files follow the doors drawn here (picture pixel (x, y) is
# Ypos = (x + 6) * 15, Xpos = (y + 12) * 15 twips, the picture standing 6 and
# 12 pixels inside the site-plan panel).
#
# The top 45 pixels stay empty: the window writes the location name in the
# top-left corner and the logo and update time in the top-right one.
set -euo pipefail
cd "$(dirname "$0")/.."
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
regular=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
wall='#37474f'
paper='#fbfaf6'

grid() { # width height
  local d=""
  for x in $(seq 0 20 "$1"); do d+="line $x,45 $x,$2 "; done
  for y in $(seq 45 20 "$2"); do d+="line 0,$y $1,$y "; done
  printf '%s' "$d"
}

# Exhibition Hall, 720 x 450: foyer with the main and side entrance, two halls, a cafe.
dir="data/demo/Exhibition Hall"
mkdir -p "$dir"
convert -size 720x450 xc:"$paper" \
  -stroke '#ece9e1' -strokewidth 1 -draw "$(grid 720 450)" \
  -stroke none \
  -fill '#e8f1fb' -draw 'rectangle 43,53 257,417' \
  -fill '#fdf3e1' -draw 'rectangle 263,53 677,227' \
  -fill '#eaf6ea' -draw 'rectangle 263,233 517,417' \
  -fill '#f7e9f3' -draw 'rectangle 523,233 677,417' \
  -fill none -stroke "$wall" -strokewidth 6 \
  -draw 'rectangle 40,50 680,420' \
  -draw 'line 260,50 260,420' -draw 'line 260,230 680,230' -draw 'line 520,230 520,420' \
  -stroke "$paper" -strokewidth 8 \
  -draw 'line 40,200 40,260' -draw 'line 120,420 170,420' \
  -draw 'line 260,120 260,170' -draw 'line 260,300 260,350' -draw 'line 520,330 520,370' \
  -stroke '#90a4ae' -strokewidth 2 \
  -draw 'line 40,200 80,200' -draw 'line 120,420 120,380' \
  -draw 'line 260,120 300,120' -draw 'line 260,300 300,300' -draw 'line 520,330 555,330' \
  -stroke none -fill '#546e7a' -font "$bold" -pointsize 15 \
  -draw "text 110,110 'Foyer'" -draw "text 420,150 'Hall A'" \
  -draw "text 340,380 'Hall B'" -draw "text 570,290 'Cafe'" \
  -fill '#78909c' -font "$regular" -pointsize 11 \
  -draw "text 4,196 'Main'" -draw "text 4,210 'entr.'" \
  -draw "text 176,440 'Side entrance'" \
  -strip -quality 88 "$dir/siteplan.jpg"

# Depot North, 600 x 380: a fenced yard with a gate, a warehouse with a loading bay, an office.
dir="data/demo/Depot North"
mkdir -p "$dir"
convert -size 600x380 xc:"$paper" \
  -stroke '#ece9e1' -strokewidth 1 -draw "$(grid 600 380)" \
  -stroke none -fill '#eceff1' -draw 'rectangle 30,50 570,360' \
  -fill '#fdf3e1' -draw 'rectangle 200,80 540,260' \
  -fill '#e8f1fb' -draw 'rectangle 40,80 160,200' \
  -fill none -stroke '#8d6e63' -strokewidth 3 \
  -draw 'stroke-dasharray 8 5 path "M 80,360 L 30,360 L 30,50 L 570,50 L 570,360 L 160,360"' \
  -stroke "$wall" -strokewidth 6 \
  -draw 'rectangle 200,80 540,260' -draw 'rectangle 40,80 160,200' \
  -stroke '#eceff1' -strokewidth 8 \
  -draw 'line 300,260 420,260' -draw 'line 160,130 160,170' \
  -stroke '#ffb300' -strokewidth 3 -draw 'line 300,262 420,262' \
  -stroke none -fill '#546e7a' -font "$bold" -pointsize 15 \
  -draw "text 320,170 'Warehouse'" -draw "text 70,110 'Office'" -draw "text 380,330 'Yard'" \
  -fill '#78909c' -font "$regular" -pointsize 11 \
  -draw "text 98,376 'Gate'" -draw "text 430,280 'Loading bay'" \
  -strip -quality 88 "$dir/siteplan.jpg"

# The desktop entry's icon: a marker plate with a green and an orange field, on a grid of
# 64 x 64. The scalable icon is the same shapes in SVG; the 48 x 48 picture is drawn four
# times as large and scaled down, as 48 is no whole part of 64.
convert -size 64x64 xc:none \
  -fill '#1f3a5f' -draw 'roundrectangle 0,0 63,63 10,10' \
  -fill '#404040' -draw 'rectangle 14,8 49,55' \
  -fill '#00c000' -draw 'rectangle 18,12 45,29' \
  -fill '#ff8000' -draw 'rectangle 18,34 45,51' \
  -strip PNG32:dist/siteplan.png
convert -size 256x256 xc:none \
  -fill '#1f3a5f' -draw 'roundrectangle 0,0 255,255 40,40' \
  -fill '#404040' -draw 'rectangle 56,32 199,223' \
  -fill '#00c000' -draw 'rectangle 72,48 183,119' \
  -fill '#ff8000' -draw 'rectangle 72,136 183,207' \
  -resize 48x48 -strip PNG32:dist/siteplan-48.png
cat >dist/siteplan.svg <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <title>Siteplan</title>
  <rect x="0" y="0" width="64" height="64" rx="10" fill="#1f3a5f"/>
  <rect x="14" y="8" width="36" height="48" fill="#404040"/>
  <rect x="18" y="12" width="28" height="18" fill="#00c000"/>
  <rect x="18" y="34" width="28" height="18" fill="#ff8000"/>
</svg>
SVG
