#!/usr/bin/env bash
# Wall time and CPU of whole downloads at 9600 baud through the line
# simulator, against the time their bytes need on the line:
#   quarn    a RECORDS-record request-protocol download from quarn-sim
#            (QBX KE) by kestrova-cli,
#   desktop  the same download by the desktop's Download Status dialog
#            (bench_download_desktop: the Qt widget with its timer and its
#            notifier on the port, offscreen),
#   verify   the same download by kestrova-cli --verify-blocks,
#   quillet  a RECORDS-record data logger download by ZMODEM from
#            quillet-sim,
#   silent   CPU of kestrova-cli and of the desktop dialog waiting 30 s on
#            a line where nobody answers.
# Run by hand from the repository (Release build in build/ unless BUILD is
# set); prints one line per run.
#   bash bench/download_at_9600.sh [RECORDS [quarn|desktop|verify|quillet|silent|both|all]]
# "both" (the default) is quarn and quillet.
set -euo pipefail
build=${BUILD:-build}
records=${1:-200}
cli=$build/src/cli/kestrova-cli
desktop=$build/bench/bench_download_desktop
linesim=$build/tools/line-sim/line-sim
quarnsim=$build/tools/quarn-sim/quarn-sim
quilletsim=$build/tools/quillet-sim/quillet-sim
# shellcheck source=../tools/line-sim/line-sim-start.sh
. "$(dirname "$0")/../tools/line-sim/line-sim-start.sh"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache" HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"

# Runs one download: the equipment command after "--", the downloader
# command before it (its device is appended); prints the figures.
run() {
  local what=$1 duplex=$2
  shift 2
  local downloader=()
  while [ "$1" != -- ]; do downloader+=("$1"); shift; done
  shift
  line_start "$linesim" "$work" --baud 9600 || true
  "$@" --device "$a" 2> "$work/eq.err" &
  local eq=$!
  local start end ab ba
  start=$(date +%s.%N)
  # CPU of the download alone: user and system seconds of the child.
  { TIMEFORMAT='%U %S'; time "${downloader[@]}" "$b" > "$work/dl.out" 2> "$work/dl.err"; } 2> "$work/times"
  end=$(date +%s.%N)
  wait "$eq" || true
  line_stop
  # line-sim's summary: bytes in each direction.
  ab=$(awk '/A to B:/{print $5}' "$work/sim.err")
  ba=$(awk '/B to A:/{print $5}' "$work/sim.err")
  awk -v duplex="$duplex" -v what="$what" -v start="$start" -v end="$end" -v ab="$ab" -v ba="$ba" -v reports="$(find "$work/reports" -name '*.wdx' 2>/dev/null | wc -l)" \
    '{ wall = end - start; line = (ab + ba) / 960; cpu = $1 + $2;
       if (duplex == "full") line = (ab > ba ? ab : ba) / 960;
       printf "%-40s wall %7.1f s  line %7.1f s  (%.3f of the limit)  CPU %.2f s = %.2f %% of a core  reports %d  (bytes %d forward, %d back)\n",
              what, wall, line, line / wall, cpu, 100 * cpu / wall, reports, ab, ba }' "$work/times"
  [ -s "$work/dl.out" ] && grep -h '^desktop:' "$work/dl.out" || true
  rm -rf "$work/reports"
}

# CPU of a wait on a line where nobody answers.
silent() {
  local what=$1
  shift
  line_start "$linesim" "$work" --baud 9600 || true
  local start end
  start=$(date +%s.%N)
  { TIMEFORMAT='%U %S'; time "$@" "$b" > /dev/null 2> "$work/dl.err" || true; } 2> "$work/times"
  end=$(date +%s.%N)
  line_stop
  awk -v what="$what" -v start="$start" -v end="$end" \
    '{ wall = end - start; cpu = $1 + $2;
       printf "%-40s wall %7.1f s  CPU %.3f s = %.3f %% of a core\n", what, wall, cpu, 100 * cpu / wall }' "$work/times"
}

cli_download=("$cli" download --equipment quarn --report-folder "$work/reports" --timeout 30 --device)
quarn_equipment=("$quarnsim" --family "QBX KE" --records "$records")
# The request protocol answers one request at a time, so both directions'
# bytes follow one another on the line; ZMODEM's acknowledgements travel
# while the data does, so only the busier direction counts.
which=${2:-both}
case "$which" in quarn | both | all)
  run "request protocol, $records records, CLI" half "${cli_download[@]}" -- "${quarn_equipment[@]}" ;;
esac
case "$which" in desktop | all)
  run "request protocol, $records records, desktop" half "$desktop" --device -- "${quarn_equipment[@]}" ;;
esac
case "$which" in verify | all)
  run "request protocol verified, $records records" half "$cli" download --equipment quarn --verify-blocks \
    --report-folder "$work/reports" --timeout 30 --device -- "${quarn_equipment[@]}" ;;
esac
case "$which" in quillet | both | all)
  run "data logger ZMODEM, $records records" full "$cli" download --equipment quillet --report-folder "$work/reports" \
    --timeout 30 --device -- "$quilletsim" --records "$records" ;;
esac
case "$which" in silent | all)
  silent "silent line, CLI, 30 s" "$cli" download --equipment quarn --report-folder "$work/reports" --timeout 30 --device
  silent "silent line, desktop, 30 s" "$desktop" --silent 30 --device ;;
esac
