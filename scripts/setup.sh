#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run Siteplan.
# Idempotent: packages already present are left alone and apt is not touched.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libqt6gui6                       # carries the JPEG plugin for pictures other than colour JPEGs
  libjpeg-dev                      # the JPEG library: site plans decoded straight into 24 bits
  libqt6sql6-sqlite                # the SQLite driver of Qt SQL: the count history
  qt6-charts-dev libqt6opengl6-dev # the history window's charts (their CMake files need Qt OpenGL's)
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fontconfig     # text for offscreen and Xvfb rendering
  fonts-liberation2                # Liberation Sans: the metric twin of Arial
  xvfb xauth x11-utils imagemagick # demo under a virtual display, screenshots
  dbus-daemon                      # dbus-run-session: the desktop notification test's private session bus
  clang libclang-rt-14-dev         # the fuzz targets (libFuzzer, sanitizers)
  dpkg-dev                         # the Debian package: dpkg-shlibdeps, dpkg-buildflags
  lintian desktop-file-utils       # ... and its checks
  binutils                         # readelf: the package's hardening and stripping
  qt6-httpserver-dev qt6-websockets-dev # the web view's server (Qt HttpServer's CMake files need WebSockets)
  chromium                         # the web view's test in a real browser, and its screenshots
  postgresql-15                    # the central history's tests start throwaway clusters of it
  libqt6sql6-psql                  # Qt SQL's PostgreSQL driver: the central history
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
