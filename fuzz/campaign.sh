#!/usr/bin/env bash
# A fuzzing campaign: every target for a given time with several workers
# sharing one corpus, then a source coverage report of what the corpora
# reach. Run by hand; CI only replays the seed corpora.
#
#   fuzz/campaign.sh [--seconds S] [--jobs J] [--work DIR] [--targets "a b"]
#
# Each target gets J workers for S seconds (J*S CPU-seconds). The corpora
# start from fuzz/corpus/NAME and grow in DIR/NAME/corpus; crashing inputs
# land in DIR/NAME/crashes. A summary of executions, edges, crashes and
# line coverage of the folders each target exercises is printed at the end
# and kept in DIR/summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
seconds=3600
jobs=1
work=$repo/build-fuzz-campaign
targets="report quarn quillet extract zmodem_receive quarn_download"
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --work) work=$(realpath -m "$2"); shift 2 ;;
    --targets) targets=$2; shift 2 ;;
    *) echo "usage: $0 [--seconds S] [--jobs J] [--work DIR] [--targets \"a b\"]" >&2; exit 2 ;;
  esac
done

mkdir -p "$work"
CXX=clang++ cmake -S . -B "$work/build" -G Ninja -DKESTROVA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" >/dev/null
CXX=clang++ cmake -S . -B "$work/build-cov" -G Ninja -DKESTROVA_FUZZ=ON -DKESTROVA_FUZZ_COVERAGE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build-cov" >/dev/null

pids=()
for t in $targets; do
  dir=$work/$t
  mkdir -p "$dir/corpus" "$dir/crashes"
  cp -n "$repo/fuzz/corpus/$t"/* "$dir/corpus/" 2>/dev/null || true
  for ((w = 0; w < jobs; w++)); do
    # Absolute paths throughout: a target may not rely on where it stands.
    (cd "$dir" && exec "$work/build/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$dir/crashes/" "$dir/corpus" >"$dir/worker-$w.log" 2>&1) &
    pids+=($!)
  done
done
echo "campaign: $(wc -w <<<"$targets") targets x $jobs workers x $seconds s, logs in $work"
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

summary=$work/summary.txt
: >"$summary"
for t in $targets; do
  dir=$work/$t
  runs=0
  for log in "$dir"/worker-*.log; do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    runs=$((runs + ${n:-0}))
  done
  edges=$(grep -ho 'cov: [0-9]*' "$dir"/worker-*.log | awk '{ if ($2 > m) m = $2 } END { print m + 0 }')
  crashes=$(find "$dir/crashes" -type f | wc -l)
  inputs=$(find "$dir/corpus" -type f | wc -l)
  rm -f "$dir"/*.profraw
  (cd "$dir" && LLVM_PROFILE_FILE="$dir/cov-%p.profraw" "$work/build-cov/fuzz/fuzz_$t" -runs=0 "$dir/corpus" \
    >/dev/null 2>&1) || true
  llvm-profdata merge -sparse "$dir"/cov-*.profraw -o "$dir/cov.profdata"
  lines=$(llvm-cov report "$work/build-cov/fuzz/fuzz_$t" -instr-profile="$dir/cov.profdata" \
    "$repo/src" 2>/dev/null | awk '/^TOTAL/ { print $(NF-3) " of the " $(NF-5) " lines linked in" }')
  printf '%-15s %12d executions  %5d edges  %5d corpus inputs  %d crashes  src/ lines covered: %s\n' \
    "$t" "$runs" "$edges" "$inputs" "$crashes" "$lines" | tee -a "$summary"
  ((crashes == 0)) || status=1
done
exit $status
