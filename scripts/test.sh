#!/usr/bin/env bash
# Builds Siteplan for testing (preset ci: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors) and runs every test headless, the
# Debian package's included; then five seconds of every fuzz target (scripts/fuzz.sh).
# SITEPLAN_SKIP_FUZZ=1 stops after the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
phase() { echo "test.sh: $1 ($((SECONDS - started)) s in)"; }

phase "setup"
scripts/setup.sh
phase "build (preset ci)"
cmake --preset ci
cmake --build --preset ci
phase "tests"
ctest --preset ci -j2

if [ "${SITEPLAN_SKIP_FUZZ:-0}" != 1 ]; then
  phase "fuzz targets, 5 s each"
  scripts/fuzz.sh all 5
fi
phase "done"
