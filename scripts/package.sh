#!/usr/bin/env bash
# Builds the Debian package (preset package: Release, only the program and
# logger-sim, the per-user program folder) with Debian's hardening flags, the History
# window's module linked with them too, and prints the path of the .deb as its last
# line:
#
#   sudo apt-get install "$(scripts/package.sh | tail -n 1)"
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset package \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build --preset package
log=build/package/cpack.log
cpack --preset package | tee "$log"

deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$log" | tail -n 1)
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "package: cpack named no package" >&2
  exit 1
fi
echo "$deb"
