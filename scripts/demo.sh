#!/usr/bin/env bash
# Sets everything up, builds, writes one sample report of every equipment
# family into a demo report folder, prints each report's lines, extracts the
# sample downloads into the same report folder, and then starts the desktop
# program on that folder with the first sample shown. Without a display it
# renders that sample's page to a PNG file instead and says where.
# The demo keeps its settings in demo/config and its joint register in
# demo/data, never in the user's own.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build"
bash "$here/scripts/setup.sh" "$build"

cli="$build/src/cli/kestrova-cli"
desktop="$build/src/app/kestrova"
reports="$here/demo/My Reports"
samples="$reports/Samples"
export XDG_CONFIG_HOME="$here/demo/config"
export XDG_DATA_HOME="$here/demo/data"
mkdir -p "$samples" "$XDG_CONFIG_HOME/Tovrane"
# The demo's report folder, as the Location command would store it.
printf '[Settings]\nReport%%20Folder=%s/\n' "$reports" >"$XDG_CONFIG_HOME/Tovrane/Tovrane Kestrova.conf"

mapfile -t written < <("$cli" samples "$samples")
first=""
for path in "${written[@]}"; do
  case "$path" in
    *.wdx)
      [ -n "$first" ] || first=$path
      printf '\n=== %s\n' "$path"
      "$cli" lines "$path"
      ;;
  esac
done

# The sample downloads, extracted as after a download from the equipment.
printf '\n=== Extracting the sample downloads into %s\n' "$reports"
for path in "${written[@]}"; do
  case "$path" in
    *.wdx) ;;
    *) "$cli" extract --report-folder "$reports" "$path" ;;
  esac
done
printf '\nThe sample reports and the extracted downloads are in %s\n' "$reports"

# Every report of the folder in the joint register, as the desktop's Joint
# Register window lists them.
printf '\n=== The joint register of %s\n' "$reports"
"$cli" joints scan --report-folder "$reports"
"$cli" joints

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  printf 'Starting the desktop program with %s\n' "$first"
  exec "$desktop" "$first"
fi
page="$here/demo/$(basename "$first" .wdx).png"
"$cli" render -o "$page" "$first"
printf 'No display here: the page of %s is rendered to %s\n' "$first" "$page"
