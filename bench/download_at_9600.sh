#!/usr/bin/env bash
# Wall time and CPU of whole downloads at 9600 baud through the line
# simulator, against the time their bytes need on the line:
#   - a 200-record request-protocol download from quarn-sim (QBX KE),
#   - a 200-record data logger download by ZMODEM from quillet-sim.
# Run by hand from the repository (Release build in build/ unless BUILD is
# set); prints one line per download.
#   bash bench/download_at_9600.sh [RECORDS [quarn|quillet]]
set -euo pipefail
build=${BUILD:-build}
records=${1:-200}
cli=$build/src/cli/kestrova-cli
linesim=$build/tools/line-sim/line-sim
quarnsim=$build/tools/quarn-sim/quarn-sim
quilletsim=$build/tools/quillet-sim/quillet-sim
# shellcheck source=../tools/line-sim/line-sim-start.sh
. "$(dirname "$0")/../tools/line-sim/line-sim-start.sh"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"

# Runs one download with the equipment command given; prints the figures.
run() {
  local what=$1 equipment=$2 duplex=$3
  shift 3
  line_start "$linesim" "$work" --baud 9600 || true
  "$@" --device "$a" 2> "$work/eq.err" &
  local eq=$!
  local start end ab ba
  start=$(date +%s.%N)
  # CPU of the download alone: user and system seconds of the child.
  { TIMEFORMAT='%U %S'; time "$cli" download --equipment "$equipment" --device "$b" --report-folder "$work/reports" \
      --timeout 30 > /dev/null 2> "$work/dl.err"; } 2> "$work/times"
  end=$(date +%s.%N)
  wait "$eq" || true
  line_stop
  # line-sim's summary: bytes in each direction.
  ab=$(awk '/A to B:/{print $5}' "$work/sim.err")
  ba=$(awk '/B to A:/{print $5}' "$work/sim.err")
  awk -v duplex="$duplex" -v what="$what" -v start="$start" -v end="$end" -v ab="$ab" -v ba="$ba" -v reports="$(find "$work/reports" -name '*.wdx' | wc -l)" \
    '{ wall = end - start; line = (ab + ba) / 960; cpu = $1 + $2;
       if (duplex == "full") line = (ab > ba ? ab : ba) / 960;
       printf "%-36s wall %7.1f s  line %7.1f s  (%.3f of the limit)  CPU %.2f s = %.2f %% of a core  reports %d  (bytes %d forward, %d back)\n",
              what, wall, line, line / wall, cpu, 100 * cpu / wall, reports, ab, ba }' "$work/times"
  rm -rf "$work/reports"
}

# The request protocol answers one request at a time, so both directions'
# bytes follow one another on the line; ZMODEM's acknowledgements travel
# while the data does, so only the busier direction counts.
which=${2:-both}
if [ "$which" != quillet ]; then
  run "request protocol, $records records" quarn half "$quarnsim" --family "QBX KE" --records "$records"
fi
if [ "$which" != quarn ]; then
  run "data logger ZMODEM, $records records" quillet full "$quilletsim" --records "$records"
fi
