#!/usr/bin/env bash
# Sets everything up, builds, writes one sample report of every equipment
# family into a demo report folder and prints each report's lines.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build"
bash "$here/scripts/setup.sh" "$build"

cli="$build/src/cli/kestrova-cli"
folder="$here/demo/My Reports/Samples"
mkdir -p "$folder"
mapfile -t reports < <("$cli" samples "$folder")
for report in "${reports[@]}"; do
  printf '\n=== %s\n' "$report"
  "$cli" lines "$report"
done
printf '\nThe sample reports are in %s\n' "$folder"
