#!/usr/bin/env bash
# Pages per second of kestrova-cli render -o OUT.pdf over every sample
# report, each rendered N times: what a script that turns a folder of
# reports into PDF files can expect. Each run is a whole process (Qt start,
# fonts, the page, the file). Run by hand from the repository (Release build
# in build/ unless BUILD is set):
#   bash bench/render_pdf.sh [N]
set -euo pipefail
build=${BUILD:-build}
times=${1:-20}
cli=$build/src/cli/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"

"$cli" samples "$work/samples" > /dev/null
reports=("$work"/samples/*.wdx)
pages=0
start=$(date +%s.%N)
for ((i = 0; i < times; i++)); do
  for report in "${reports[@]}"; do
    "$cli" render -o "$work/page.pdf" "$report" 2> /dev/null
    pages=$((pages + 1))
  done
done
end=$(date +%s.%N)
awk -v p="$pages" -v s="$start" -v e="$end" -v n="${#reports[@]}" \
  'BEGIN { t = e - s; printf "%d pages (%d reports x %d) in %.2f s: %.1f pages/s, %.1f ms a page\n", p, n, p / n, t, p / t, 1000 * t / p }'
