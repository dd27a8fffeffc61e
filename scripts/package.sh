#!/usr/bin/env bash
# Sets up and builds (as scripts/setup.sh does), then makes the Debian
# package in the build folder and prints its path. Install it with
#   sudo apt install ./build/kestrova_*.deb
#   scripts/package.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$here/build"}
shift || true
bash "$here/scripts/setup.sh" "$build" "$@"
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "$build/kestrova_${version}_$(dpkg --print-architecture).deb"
