#!/usr/bin/env bash
# Installs the Debian packages Kestrova needs, where they are missing, then
# configures and builds. Used by demo.sh, test.sh and CI; safe to run again.
#   scripts/setup.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What each package is for is noted in the README.
packages=(
  cmake ninja-build g++                 # the build
  qt6-base-dev                          # Qt 6 Core (settings) and, later, Widgets
  libgtest-dev libgmock-dev             # the test suites
  libbenchmark-dev                      # bench/ (run by hand)
  clang libclang-rt-dev                 # the libFuzzer targets
  clang-format                          # the form check in CI
  lrzsz                                 # sz/rz: real ZMODEM peers for the interop tests
)

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)" != installed ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then sudo=(sudo); else
      echo "These Debian packages are missing and there is no sudo to install them: ${missing[*]}" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=${1:-"$here/build"}
shift || true
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build"
