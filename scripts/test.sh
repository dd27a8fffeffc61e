#!/usr/bin/env bash
# Sets everything up, builds and runs every test suite through ctest.
#   scripts/test.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$here/build"}
shift || true
bash "$here/scripts/setup.sh" "$build" "$@"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
