#!/usr/bin/env bash
# Draws the program's own pictures with ImageMagick: the 100 x 21 logo shown in
# the site plan's corner and the default picture Siteplantmp.jpg shown when a
# location has no site plan yet. The results are committed; run this only to
# change them.
set -euo pipefail
cd "$(dirname "$0")/.."
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
regular=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# Logo: a marker-like badge (orange over green on dark grey) and the name.
convert -size 100x21 xc:none \
  -fill '#1f3a5f' -draw 'roundrectangle 0,0 99,20 4,4' \
  -fill '#404040' -draw 'rectangle 4,3 16,17' \
  -fill '#ff8000' -draw 'rectangle 5,4 15,9' \
  -fill '#00c000' -draw 'rectangle 5,11 15,16' \
  -font "$bold" -pointsize 12 -fill white -gravity west -annotate +21+0 'Siteplan' \
  -strip PNG32:src/main_window/logo.png

# Default picture: a pale drawing sheet with a grid, a dashed outline where a
# plan would go, and what to do about it.
convert -size 600x400 xc:'#f4f6f8' \
  -stroke '#dde3ea' -strokewidth 1 \
  -draw "$(for x in $(seq 0 25 600); do printf 'line %d,0 %d,400 ' "$x" "$x"; done)" \
  -draw "$(for y in $(seq 0 25 400); do printf 'line 0,%d 600,%d ' "$y" "$y"; done)" \
  -fill none -stroke '#9aa8b8' -strokewidth 2 \
  -draw 'stroke-dasharray 10 6 rectangle 60,70 540,330' \
  -stroke none -fill '#5b6b7d' -font "$bold" -pointsize 26 -gravity center \
  -annotate +0-20 'No site plan picture' \
  -fill '#7d8b9b' -font "$regular" -pointsize 14 \
  -annotate +0+22 'General > Import Siteplan JPG adds one for this location' \
  -strip -quality 90 data/Siteplantmp.jpg
