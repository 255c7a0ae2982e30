#!/usr/bin/env bash
# Builds Siteplan with warnings as errors and runs every test, headless; then the
# hardening run (the tests under the sanitizers and a short run of every fuzz
# target, scripts/hardening.sh). SITEPLAN_SKIP_HARDENING=1 stops after the first part.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset ci
cmake --build --preset ci
QT_QPA_PLATFORM=offscreen ctest --preset ci -j2

if [ "${SITEPLAN_SKIP_HARDENING:-0}" != 1 ]; then
  scripts/hardening.sh
fi
