#!/usr/bin/env bash
# Downloads from the equipment simulators through the line simulator at
# 9600 baud, as from the real equipment: the request protocol from
# quarn-sim for each of its families, the data logger's files by ZMODEM
# from quillet-sim. The reports must be exactly those that the extraction
# makes of the very files the simulators served, and the downloaded files
# byte-identical to them.
#   download_e2e.sh KESTROVA_CLI LINE_SIM QUARN_SIM QUILLET_SIM
set -euo pipefail
cli=$1 linesim=$2 quarnsim=$3 quilletsim=$4
# shellcheck source=../../tools/line-sim/line-sim-start.sh
. "$(dirname "$0")/../../tools/line-sim/line-sim-start.sh"
work=$(mktemp -d)
line_pid=
equipment=
cleanup() {
  [ -n "$equipment" ] && kill "$equipment" 2>/dev/null || true
  [ -n "$line_pid" ] && kill "$line_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CACHE_HOME="$work/cache" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
"$cli" samples "$work/samples" > /dev/null
downloads="$work/samples/downloads"

start_line() { line_start "$linesim" "$work" --baud 9600; }
stop_line() { line_stop; }

# What the extraction makes of FILE directly, into folder NAME of REPORTS.
expected_reports() {
  "$cli" extract --report-folder "$2" --folder "$3" "$1" > /dev/null
}

compare_folders() {
  local got=$1 want=$2 what=$3
  [ -n "$(ls -A "$want")" ] || { echo "$what: the extraction made no report"; exit 1; }
  diff <(cd "$want" && ls) <(cd "$got" && ls) > /dev/null || {
    echo "$what: other report names"; diff <(cd "$want" && ls) <(cd "$got" && ls); exit 1; }
  for f in "$want"/*; do cmp "$f" "$got/$(basename "$f")"; done
}

passed=0
for family in quarn-qbx-ke quarn-qbx-yf quarn-zvk-ke; do
  served="$downloads/$family/data.qn"
  start_line
  timeout 120 "$quarnsim" --device "$a" --data "$served" 2> "$work/eq.err" &
  equipment=$!
  status=0
  timeout 120 "$cli" download --equipment quarn --device "$b" --report-folder "$work/got" --folder "$family" \
    > "$work/out" 2> "$work/err" || status=$?
  wait "$equipment" || true
  equipment=
  stop_line
  if [ "$status" -ne 0 ]; then
    echo "$family: download exited $status"; cat "$work/err" "$work/eq.err"; exit 1
  fi
  cmp "$served" "$XDG_CACHE_HOME/kestrova/download/data.qn"
  expected_reports "$served" "$work/want" "$family"
  compare_folders "$work/got/$family" "$work/want/$family" "$family"
  [ "$(wc -l < "$work/out")" -eq "$(ls "$work/want/$family" | wc -l)" ] || { echo "$family: not every path printed"; exit 1; }
  passed=$((passed + 1))
done

# Verify mode asks for every block twice and makes the same file; a line
# that doubles bytes (the seed puts two doubled bytes into the replies of
# the last data block, which once stalled the download for ever) costs a
# few requests again and nothing else.
served="$downloads/quarn-zvk-ke/data.qn"
for run in verify doubled; do
  rm -f "$XDG_CACHE_HOME/kestrova/download/data.qn"
  if [ "$run" = verify ]; then start_line; else line_start "$linesim" "$work" --baud 9600 --dup-rate 1e-3 --seed 11; fi
  timeout 120 "$quarnsim" --device "$a" --data "$served" 2> "$work/eq.err" &
  equipment=$!
  status=0
  extra=()
  [ "$run" = verify ] && extra=(--verify-blocks)
  timeout 120 "$cli" download --equipment quarn --device "$b" --report-folder "$work/got" --folder "quarn-$run" \
    "${extra[@]}" > "$work/out" 2> "$work/err" || status=$?
  wait "$equipment" || true
  equipment=
  stop_line
  if [ "$status" -ne 0 ]; then
    echo "$run: download exited $status"; cat "$work/err" "$work/eq.err"; exit 1
  fi
  cmp "$served" "$XDG_CACHE_HOME/kestrova/download/data.qn"
  # The sample has D = 856: five data blocks, each asked for twice in
  # verify mode, with the header.
  if [ "$run" = verify ]; then
    grep -q "quarn-sim: 13 requests (2 header, 0 index, 10 data, 1 end" "$work/eq.err" || { cat "$work/eq.err"; exit 1; }
  else
    grep -q "(1 header, 0 index, 7 data, 1 end" "$work/eq.err" || { cat "$work/eq.err"; exit 1; }
  fi
  passed=$((passed + 1))
done

# The data logger, with and without its version file.
for set in with-version without-version; do
  src="$work/quillet-$set"
  mkdir -p "$src"
  cp "$downloads/quillet/Report.dat" "$downloads/quillet/Report.inx" "$src/"
  [ "$set" = with-version ] && cp "$downloads/quillet/Report.v~~" "$src/"
  start_line
  status=0
  ( sleep 1; exec timeout 120 "$quilletsim" --device "$a" --dir "$src" ) 2> "$work/eq.err" &
  equipment=$!
  timeout 120 "$cli" download --equipment quillet --device "$b" --report-folder "$work/got" --folder "logger-$set" \
    > "$work/out" 2> "$work/err" || status=$?
  wait "$equipment" || true
  equipment=
  stop_line
  if [ "$status" -ne 0 ]; then
    echo "logger $set: download exited $status"; cat "$work/err" "$work/eq.err"; exit 1
  fi
  for f in Report.dat Report.inx; do cmp "$src/$f" "$XDG_CACHE_HOME/kestrova/download/$f"; done
  if [ "$set" = with-version ]; then
    cmp "$src/Report.v~~" "$XDG_CACHE_HOME/kestrova/download/Report.v~~"
  else
    # The version file of the download before must not have survived.
    [ ! -e "$XDG_CACHE_HOME/kestrova/download/Report.v~~" ] || { echo "an old version file survived"; exit 1; }
  fi
  expected_reports "$src/Report.dat" "$work/want" "logger-$set"
  compare_folders "$work/got/logger-$set" "$work/want/logger-$set" "logger $set"
  passed=$((passed + 1))
done

# A line without equipment: the time-out acts as Cancel, nothing is
# extracted, and the exit status says so.
start_line
status=0
timeout 60 "$cli" download --equipment quarn --device "$b" --report-folder "$work/none" --timeout 3 \
  > "$work/out" 2> "$work/err" || status=$?
stop_line
[ "$status" -eq 1 ] || { echo "silent equipment: exit $status"; cat "$work/err"; exit 1; }
grep -q "Nothing usable came from the equipment for 3 seconds" "$work/err" || { cat "$work/err"; exit 1; }
[ ! -s "$work/out" ] && [ ! -e "$work/none" ] || { echo "silent equipment: something was extracted"; exit 1; }
passed=$((passed + 1))

# The cable pulled out mid-download (the equipment goes away), and Ctrl-C:
# both end as Cancel does - the partial data.qn stays in the download
# folder, nothing is extracted, and the exit status says so.
for stop in pulled interrupted; do
  rm -f "$XDG_CACHE_HOME/kestrova/download/data.qn"
  start_line
  timeout 120 "$quarnsim" --device "$a" --data "$downloads/quarn-qbx-ke/data.qn" 2> "$work/eq.err" &
  equipment=$!
  status=0
  # Started directly, so that the signal reaches the download itself (a
  # `timeout` in between would pass it on to its whole process group).
  "$cli" download --equipment quarn --device "$b" --report-folder "$work/$stop" --timeout 2 \
    > "$work/out" 2> "$work/err" &
  downloader=$!
  sleep 3
  if [ "$stop" = pulled ]; then kill "$equipment"; else kill -INT "$downloader"; fi
  wait "$downloader" || status=$?
  kill "$equipment" 2>/dev/null || true
  wait "$equipment" 2>/dev/null || true
  equipment=
  stop_line
  [ "$status" -eq 1 ] || { echo "$stop: exit $status"; cat "$work/err"; exit 1; }
  if [ "$stop" = pulled ]; then
    grep -q "Nothing usable came from the equipment for 2 seconds" "$work/err" || { cat "$work/err"; exit 1; }
  else
    grep -q "The download was cancelled." "$work/err" || { cat "$work/err"; exit 1; }
  fi
  partial=$(stat -c %s "$XDG_CACHE_HOME/kestrova/download/data.qn")
  full=$(stat -c %s "$downloads/quarn-qbx-ke/data.qn")
  [ "$partial" -ge 80 ] && [ "$partial" -lt "$full" ] || { echo "$stop: data.qn has $partial of $full bytes"; exit 1; }
  [ ! -s "$work/out" ] && [ ! -e "$work/$stop" ] || { echo "$stop: something was extracted"; exit 1; }
  passed=$((passed + 1))
done

echo "$passed passed, 0 failed"
