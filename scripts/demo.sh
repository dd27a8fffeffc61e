#!/usr/bin/env bash
# Sets everything up, builds, writes one sample report of every equipment
# family into a demo report folder, prints each report's lines, and extracts
# the sample downloads into the same report folder.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build"
bash "$here/scripts/setup.sh" "$build"

cli="$build/src/cli/kestrova-cli"
reports="$here/demo/My Reports"
samples="$reports/Samples"
mkdir -p "$samples"
mapfile -t written < <("$cli" samples "$samples")
for path in "${written[@]}"; do
  case "$path" in
    *.wdx)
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
