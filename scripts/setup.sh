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
  xdg-utils                             # xdg-email: File > Send hands the report to the user's mail program
  libsqlite3-dev                        # the joint register's default store, one SQLite file
  libpq-dev                             # the joint register on a PostgreSQL server shared by a team
  libssl-dev                            # libcrypto: the SHA-256 that tells one joint record from another
  nlohmann-json3-dev                    # the procedure check reads its procedure files (JSON)
  postgresql                            # server programs for the tests' own throw-away cluster
  scdoc                                 # the manual pages, written in scdoc, made at build time
  librsvg2-bin                          # rsvg-convert: the PNG icons made from the SVG at build time
  dpkg-dev file                         # cpack -G DEB: dpkg-shlibdeps computes the package's dependencies
  lintian                               # the package test: Debian's checks of the .deb
  desktop-file-utils                    # the package test: desktop-file-validate on the desktop entry
  shared-mime-info libxml2-utils        # the package test: update-mime-database and xmllint on the MIME type
  man-db                                # the package test: the manual pages render without a warning
)

# The tests start a PostgreSQL cluster of their own; the package must not
# create and start a system cluster "main" that would listen on the
# machine's port for nothing. Debian's postgresql-common reads this before
# it creates one, so it is written only while the server is not installed
# yet (a machine that has one already keeps what it has).
if [ "$(dpkg-query -W -f='${db:Status-Status}' postgresql 2>/dev/null || true)" != installed ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then sudo=(sudo); fi
  # Without root or sudo nothing can be installed: install-packages.sh says so.
  if [ "$(id -u)" -eq 0 ] || [ ${#sudo[@]} -gt 0 ]; then
    "${sudo[@]}" mkdir -p /etc/postgresql-common/createcluster.d
    echo "create_main_cluster = false" |
      "${sudo[@]}" tee /etc/postgresql-common/createcluster.d/kestrova-no-main-cluster.conf >/dev/null
  fi
fi

bash "$here/scripts/install-packages.sh" "${packages[@]}"

build=${1:-"$here/build"}
shift || true
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build"
