#!/usr/bin/env bash
# The hardening half of the test run: the whole test suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer (preset sanitize), then a short
# run of every fuzz target (preset fuzz, clang).
#
#   scripts/hardening.sh [FUZZ_SECONDS]    # seconds per fuzz target, 10 by default
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
started=$SECONDS
phase() { echo "hardening: $1 ($((SECONDS - started)) s in)"; }

phase "test suite under ASan + UBSan"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j2
ctest --preset sanitize -j2

phase "fuzz targets, ${seconds} s each"
scripts/fuzz.sh all "$seconds"
phase "done"
