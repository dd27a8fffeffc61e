#!/usr/bin/env bash
# A slow line that stops for 3 s every 4 s, so that only one second in
# four carries bytes (960 of them at 9600 baud): less than one full
# 1024-byte subpacket with its escapes. Our two ends once went round for
# ever on it, the receiver asking for position 0 after each stall, the
# sender answering with an empty subpacket and starting the same full one
# again. Every pairing must now carry four files of 0, 2000, 1024 and 1
# bytes, byte-identical, within a bound: our sender to our receiver,
# lrzsz `sz` to our receiver, our sender to lrzsz `rz`.
#   interop_stalls.sh KESTROVA_CLI LINE_SIM
set -uo pipefail
cli=$(realpath "$1") linesim=$(realpath "$2")
for peer in sz rz; do
  command -v "$peer" >/dev/null || { echo "$peer (lrzsz) is not installed"; exit 1; }
done
# A healthy run takes 15 to 25 s; the bound leaves room for a slow
# machine, and is far below what a livelock runs into.
bound=90

# shellcheck source=../../tools/line-sim/line-sim-start.sh
. "$(dirname "$0")/../../tools/line-sim/line-sim-start.sh"
work=$(mktemp -d)
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
failures=0
cleanup() {
  stop_all
  if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "logs kept in $work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

send=$work/send
mkdir -p "$send"
: > "$send/empty"
random_bytes() { perl -e 'srand($ARGV[0]); print pack("C*", map { int(rand(256)) } 1 .. $ARGV[1])' "$1" "$2"; }
random_bytes 5 2000 > "$send/f2000"
random_bytes 6 1024 > "$send/f1024"
printf 'x' > "$send/one"
files=(empty f2000 f1024 one)

for pair in "ours ours" "sz ours" "ours rz"; do
  read -r sender receiver <<< "$pair"
  tag="$sender->$receiver"
  run=$work/$sender-$receiver
  mkdir -p "$run/out"
  line_start "$linesim" "$run" --baud 9600 --seed 526681 --stall-every 4 --stall-for 3000 || true
  pids+=("$line_pid")
  if [ -z "$a" ] || [ -z "$b" ]; then
    echo "FAIL [$tag]: the line simulator did not start"; cat "$run/sim.err"; failures=$((failures + 1)); stop_all; continue
  fi
  started=$SECONDS
  if [ "$receiver" = rz ]; then
    (cd "$run/out" && exec timeout "$bound" rz < "$b" > "$b" 2> "$run/rx.err") &
  else
    (cd "$run/out" && exec timeout "$bound" "$cli" zmodem receive --device "$b" --baud 9600 --dir "$run/out" \
      2> "$run/rx.err") &
  fi
  rx=$!
  pids+=("$rx")
  sleep 0.3
  if [ "$sender" = sz ]; then
    (cd "$send" && exec timeout "$bound" sz "${files[@]}" < "$a" > "$a" 2> "$run/tx.err") &
  else
    (cd "$send" && exec timeout "$bound" "$cli" zmodem send --device "$a" --baud 9600 "${files[@]}" \
      2> "$run/tx.err") &
  fi
  tx=$!
  pids+=("$tx")
  tx_rc=0 rx_rc=0
  wait "$tx" || tx_rc=$?
  wait "$rx" || rx_rc=$?
  took=$((SECONDS - started))
  stop_all
  verdict=ok
  if [ "$tx_rc" -ne 0 ] || [ "$rx_rc" -ne 0 ]; then
    verdict="sender exit $tx_rc, receiver exit $rx_rc (124: still going after $bound s)"
  else
    for f in "${files[@]}"; do
      cmp -s "$send/$f" "$run/out/$f" || verdict="$f is missing or differs"
    done
  fi
  if [ "$verdict" = ok ]; then
    echo "$tag: four files identical in $took s"
  else
    echo "FAIL [$tag]: $verdict"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
