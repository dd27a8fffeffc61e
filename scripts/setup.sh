#!/usr/bin/env bash
# Installs the Debian packages Kestrova needs, where they are missing, then
# configures and builds. Used by demo.sh, test.sh and CI; safe to run again.
#   scripts/setup.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What each package is for is noted in the README.
packages=(
  cmake ninja-build g++                 # the build
  qt6-base-dev                          # Qt 6: settings, page drawing, the desktop program
  qt6-qpa-plugins                       # Qt's platforms: X11/Wayland windows, offscreen for tests and rendering
  fonts-liberation                      # the page's fonts: Liberation Mono and Liberation Sans
  libgtest-dev libgmock-dev             # the test suites
  libbenchmark-dev                      # bench/ (run by hand)
  clang libclang-rt-dev                 # the libFuzzer targets
  clang-format                          # the form check in CI
  lrzsz                                 # sz/rz: real ZMODEM peers for the interop tests
  cups cups-client                      # a real print scheduler and lpadmin for the printing tests
)

bash "$here/scripts/install-packages.sh" "${packages[@]}"

build=${1:-"$here/build"}
shift || true
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build"
