#!/usr/bin/env bash
# What bit errors on the line do to request-protocol downloads, with and
# without --verify-blocks: DOWNLOADS downloads of the "Zvk KE" sample
# (header and five data blocks) from quarn-sim through line-sim at 9600
# baud with the bit-error rate BER in both directions, one seed each, per
# mode. For each mode it prints how many downloads made exactly the file
# served, how many ended as a success with a file that differs from it (a
# false success: a damaged reply whose checksum still matched), how many
# failed, and the mean wall time.
# Run by hand from the repository (Release build in build/ unless BUILD is
# set); JOBS downloads run at a time (default 4).
#   bash bench/download_noise.sh [DOWNLOADS [BER]]
set -euo pipefail
build=${BUILD:-build}
downloads=${1:-50}
ber=${2:-1e-3}
jobs=${JOBS:-4}
cli=$build/src/cli/kestrova-cli
linesim=$build/tools/line-sim/line-sim
quarnsim=$build/tools/quarn-sim/quarn-sim
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
"$cli" samples "$work/samples" > /dev/null
served="$work/samples/downloads/quarn-zvk-ke/data.qn"

# One download: prints "MODE right|false|failed SECONDS".
one() {
  local mode=$1 seed=$2
  local dir="$work/$mode-$seed"
  mkdir -p "$dir/home"
  (
    # shellcheck source=../tools/line-sim/line-sim-start.sh
    . "$here/../tools/line-sim/line-sim-start.sh"
    export XDG_CACHE_HOME="$dir/cache" HOME="$dir/home" XDG_CONFIG_HOME="$dir/config"
    line_start "$linesim" "$dir" --baud 9600 --bit-error-rate "$ber" --seed "$seed" || { echo "$mode failed 0"; exit 0; }
    "$quarnsim" --device "$a" --data "$served" 2> "$dir/eq.err" &
    eq=$!
    extra=()
    [ "$mode" = verify ] && extra=(--verify-blocks)
    start=$(date +%s.%N)
    status=0
    timeout 900 "$cli" download --equipment quarn --device "$b" --report-folder "$dir/reports" --timeout 60 \
      "${extra[@]}" > /dev/null 2> "$dir/dl.err" || status=$?
    end=$(date +%s.%N)
    kill "$eq" 2> /dev/null || true
    wait "$eq" 2> /dev/null || true
    line_stop
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }')
    if [ "$status" -ne 0 ]; then
      echo "$mode failed $seconds"
    elif cmp -s "$served" "$dir/cache/kestrova/download/data.qn"; then
      echo "$mode right $seconds"
    else
      echo "$mode false $seconds"
    fi
  ) >> "$work/results"
  rm -rf "$dir"
}

for mode in normal verify; do
  for seed in $(seq 1 "$downloads"); do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    one "$mode" "$seed" &
  done
done
wait
for mode in normal verify; do
  awk -v mode="$mode" -v ber="$ber" '$1 == mode { n++; count[$2]++; wall += $3 }
    END { printf "%-7s BER %s: %d downloads: %d right, %d false successes, %d failed; mean wall %.1f s\n",
                 mode, ber, n, count["right"], count["false"], count["failed"], n ? wall / n : 0 }' "$work/results"
done
