#!/usr/bin/env bash
# Extraction of 1000-record downloads and CSV export of 1000 controller
# reports, each against `split` writing the same bytes into the same number
# of files on the same disk: wall time (best of 5), CPU time (user + system
# of that best run) and, when strace is installed, the system calls of one
# run. Run by hand after a build:
#   bash bench/extract_vs_split.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
build=${1:-build}
work=${2:-$(mktemp -d "${TMPDIR:-/var/tmp}/kestrova-bench-XXXXXX")}
cli="$build/src/cli/kestrova-cli"
n=1000
"$build/bench/bench_make_download" "$work/in" "$n"

# The runs keep their settings and joint register in the work folder, never
# in the user's own.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

# Sets wall (ms) and cpu (ms) to the best of 5 runs of "$@", each into an
# empty "$work/out".
measure() {
  wall= cpu=
  local TIMEFORMAT='%3R %3U %3S' times r u s ms c
  for _ in 1 2 3 4 5; do
    rm -rf "$work/out"; mkdir -p "$work/out"
    times=$({ time "$@" >/dev/null 2>&1; } 2>&1)
    read -r r u s <<<"$times"
    ms=$(awk -v v="$r" 'BEGIN { printf "%d", v * 1000 }')
    c=$(awk -v a="$u" -v b="$s" 'BEGIN { printf "%d", (a + b) * 1000 }')
    if [ -z "$wall" ] || [ "$ms" -lt "$wall" ]; then wall=$ms cpu=$c; fi
  done
}

# The system calls of one run of "$@": the total, how many failed, and the
# five most frequent, from strace's summary.
syscalls() {
  command -v strace >/dev/null || { echo "strace not installed"; return; }
  rm -rf "$work/out"; mkdir -p "$work/out"
  strace -c -f -o "$work/strace.txt" "$@" >/dev/null 2>&1 || true
  local total top
  total=$(awk '$NF == "total" { print $4 " calls, " (NF == 6 ? $5 : 0) " failed" }' "$work/strace.txt")
  top=$(awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print $4, $NF, (NF == 6 ? $5 : 0) }' "$work/strace.txt" |
    sort -rn | head -5 | awk '{ printf " %s %s%s", $2, $1, ($3 > 0 ? " (" $3 " failed)" : "") }')
  echo "$total;$top"
}

report() {  # label, wall, cpu, split wall, split cpu
  printf '%-26s %6s ms (cpu %5s ms)   split %6s ms (cpu %5s ms)   wall ratio %s\n' "$1" "$2" "$3" "$4" "$5" \
    "$(awk -v a="$2" -v b="$4" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')"
}

compare() {  # label, the bytes split writes, then the command
  local label=$1 bytes=$2; shift 2
  measure "$@"; local w=$wall c=$cpu
  local calls; calls=$(syscalls "$@")
  measure split -n "$n" "$bytes" "$work/out/x"; local sw=$wall sc=$cpu
  local scalls; scalls=$(syscalls split -n "$n" "$bytes" "$work/out/x")
  report "$label" "$w" "$c" "$sw" "$sc"
  printf '    syscalls kestrova: %s\n    syscalls split:    %s\n' "$calls" "$scalls"
}

compare "extract data.qn ($n)" "$work/in/quarn/data.qn" \
  "$cli" extract --report-folder "$work/out" --folder q "$work/in/quarn/data.qn"
compare "extract Report.dat ($n)" "$work/in/quillet/Report.dat" \
  "$cli" extract --report-folder "$work/out" --folder l "$work/in/quillet/Report.dat"

# split writes the very bytes of the CSV files: taken from one export first.
rm -rf "$work/out"; mkdir -p "$work/out"
"$cli" csv --report-folder "$work/out" "$work/in/reports/"*.wdx >/dev/null 2>&1
cat "$work/out/CSV/"*.csv >"$work/in/all.csv"
compare "csv ($n reports)" "$work/in/all.csv" \
  "$cli" csv --report-folder "$work/out" "$work/in/reports/"*.wdx
echo "work folder: $work"
