#!/usr/bin/env bash
# Extraction of 1000-record downloads and CSV export of 1000 controller
# reports, each against `split` writing the same bytes into the same number
# of files on the same disk. Run by hand after a build:
#   bash bench/extract_vs_split.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d "${TMPDIR:-/var/tmp}/kestrova-bench-XXXXXX")}
cli="$build/src/cli/kestrova-cli"
n=1000
"$build/bench/bench_make_download" "$work/in" "$n"

best() {  # best wall time of 5 runs of "$@", in milliseconds
  local best=
  for _ in 1 2 3 4 5; do
    rm -rf "$work/out"; mkdir -p "$work/out"
    local t0 t1
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

report() { printf '%-28s %6s ms   split %6s ms   ratio %s\n' "$1" "$2" "$3" "$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')"; }

q=$(best "$cli" extract --report-folder "$work/out" --folder q "$work/in/quarn/data.qn")
qs=$(best split -n "$n" "$work/in/quarn/data.qn" "$work/out/x")
report "extract data.qn ($n)" "$q" "$qs"

l=$(best "$cli" extract --report-folder "$work/out" --folder l "$work/in/quillet/Report.dat")
ls_=$(best split -n "$n" "$work/in/quillet/Report.dat" "$work/out/x")
report "extract Report.dat ($n)" "$l" "$ls_"

if "$cli" --help | grep -q '^  kestrova-cli csv'; then
  c=$(best "$cli" csv --report-folder "$work/out" "$work/in/reports/"*.wdx)
  cat "$work/in/reports/"*.wdx > "$work/in/all.wdx"
  cs=$(best split -n "$n" "$work/in/all.wdx" "$work/out/x")
  report "csv ($n reports)" "$c" "$cs"
fi
echo "work folder: $work"
