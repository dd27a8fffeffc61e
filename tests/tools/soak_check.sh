#!/usr/bin/env bash
# bench/soak.sh judged on cases whose outcome is known beforehand: a clean
# line (every kind must come out identical), arrivals changed on purpose
# (every completed case must count as a false success, and only the kinds
# that must never have one fail the run), a line that carries nothing
# (a download fails with its message; a ZMODEM session that the watchdog
# must call a hang, after which nothing of the case may still run).
#   soak_check.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
soak=$1/bench/soak.sh
build=$(realpath "$2")
tmp=$(mktemp -d)
export TMPDIR=$tmp
dead_pid=
cleanup() {
  [ -n "$dead_pid" ] && kill "$dead_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# outcome_of RESULTS SEED: the outcome column of that case.
outcome_of() { awk -F'\t' -v s="$2" '$2 == s { print $4 }' "$1/cases.tsv"; }
kind_of() { awk -F'\t' -v s="$2" '$2 == s { print $3 }' "$1/cases.tsv"; }

# A dead line under a request-protocol download: the download gives up
# after its 30 s without a valid reply. Run beside the rest.
bash "$soak" --only 7100369 --line-extra "--drop-rate 1" --results "$tmp/dead-download" "$build" \
  > "$tmp/dead-download.out" 2>&1 &
dead_pid=$!

# Seeds whose cases run on a clean line, one of each kind.
declare -A clean=([7100369]=quarn [7100572]=quarn-verify [7101126]=quillet [7100138]=sz-ours
                  [7100051]=ours-rz [7101189]=ours-ours)
args=()
for seed in "${!clean[@]}"; do args+=(--only "$seed"); done
if ! bash "$soak" --jobs 6 --results "$tmp/clean" "${args[@]}" "$build" > "$tmp/clean.out" 2>&1; then
  fail "a clean run exited non-zero"
fi
for seed in "${!clean[@]}"; do
  [ "$(kind_of "$tmp/clean" "$seed")" = "${clean[$seed]}" ] || fail "seed $seed is not a ${clean[$seed]} case"
  [ "$(outcome_of "$tmp/clean" "$seed")" = identical ] || fail "clean ${clean[$seed]} case $seed: $(outcome_of "$tmp/clean" "$seed")"
done
grep -Eq '^all +6 +6 +0 +0 +0 +0 ' "$tmp/clean.out" || fail "the tally does not count 6 identical cases"
[ -z "$(ls "$tmp/clean" | grep '^case-')" ] || fail "identical cases were kept"

# Changed arrivals. A plain request-protocol download's false success is
# counted but does not fail the run; one with verification or by ZMODEM
# does, and its case is kept with what arrived.
bash "$soak" --damage --only 7100369 --results "$tmp/damaged-plain" "$build" > "$tmp/damaged-plain.out" 2>&1 ||
  fail "a plain download's false success failed the run"
[ "$(outcome_of "$tmp/damaged-plain" 7100369)" = false ] || fail "a changed data.qn was not a false success"
if bash "$soak" --damage --only 7100572 --only 7100051 --results "$tmp/damaged" "$build" > "$tmp/damaged.out" 2>&1; then
  fail "false successes with verification and by ZMODEM did not fail the run"
fi
for seed in 7100572 7100051; do
  [ "$(outcome_of "$tmp/damaged" "$seed")" = false ] || fail "changed arrivals of case $seed: $(outcome_of "$tmp/damaged" "$seed")"
done
kept=$tmp/damaged/case-7100051-ours-rz
[ -f "$kept/README" ] && [ -f "$kept/tx.trace.gz" ] && [ -f "$kept/tx.err" ] && [ -d "$kept/arrived" ] ||
  fail "the false success's case folder lacks its note, trace, stderr or arrivals"
grep -q -- "--only 7100051" "$kept/README" || fail "the kept case does not say how to run it again"

# A dead line under a ZMODEM session: nothing arrives, the watchdog (here
# 5 s) calls it a hang, and every process of the case is gone after it.
if bash "$soak" --only 7101189 --line-extra "--drop-rate 1" --hang-after 5 --results "$tmp/hang" "$build" \
  > "$tmp/hang.out" 2>&1; then
  fail "a hang did not fail the run"
fi
[ "$(outcome_of "$tmp/hang" 7101189)" = hang ] || fail "a dead ZMODEM line: $(outcome_of "$tmp/hang" 7101189)"
[ -f "$tmp/hang/case-7101189-ours-ours/rx.trace.gz" ] || fail "the hang's trace was not kept"
if pgrep -f -- "--seed 7101189( |$)|case-7101189" > /dev/null; then
  fail "processes of the hung case still run: $(pgrep -af -- "--seed 7101189( |$)|case-7101189")"
fi

wait "$dead_pid" || fail "a failed download failed the run"
dead_pid=
[ "$(outcome_of "$tmp/dead-download" 7100369)" = failed ] ||
  fail "a download on a dead line: $(outcome_of "$tmp/dead-download" 7100369)"
grep -q "Nothing usable came from the equipment for 30 seconds" "$tmp/dead-download/case-7100369-quarn/dl.err" ||
  fail "the failed download's stderr was not kept"

if [ "$failures" -ne 0 ]; then
  for f in "$tmp"/*.out; do echo "== $f"; cat "$f"; done
  exit 1
fi
echo "soak script: all outcomes as expected"
