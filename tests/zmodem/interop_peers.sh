#!/usr/bin/env bash
# Whole ZMODEM sessions through the line simulator between our sender or
# receiver and Debian's lrzsz `sz` / `rz`, real peers, or between our own
# two ends: every file must arrive byte-identical, under its plain name.
#   interop_peers.sh KESTROVA_CLI LINE_SIM BAUD SENDER RECEIVER
# SENDER is sz, sz-e (sz escaping every control character, which starts
# with a ZSINIT) or ours; RECEIVER is rz or ours.
set -euo pipefail
cli=$1 linesim=$2 baud=$3 sender=$4 receiver=$5
for peer in sz rz; do
  if [ "${sender%-e}" = "$peer" ] || [ "$receiver" = "$peer" ]; then
    command -v "$peer" >/dev/null || { echo "$peer (lrzsz) is not installed"; exit 1; }
  fi
done
# shellcheck source=../../tools/line-sim/line-sim-start.sh
. "$(dirname "$0")/../../tools/line-sim/line-sim-start.sh"
work=$(mktemp -d)
trap 'line_stop; rm -rf "$work"' EXIT
mkdir -p "$work/send/sub" "$work/out"
: > "$work/send/empty"
printf 'x' > "$work/send/one"
for n in 1023 1024 1025; do head -c "$n" /dev/urandom > "$work/send/b$n"; done
# Every byte value, many times over, in a random order.
head -c $((baud >= 100000 ? 1048576 : 20000)) /dev/urandom > "$work/send/random"
printf 'in a folder\n' > "$work/send/sub/inner.txt"
printf 'blanks, commas; and all\n' > "$work/send/with blank, comma;"
files=(empty one b1023 b1024 b1025 random "with blank, comma;")

line_start "$linesim" "$work" --baud "$baud" || true

case "$receiver" in
  ours) timeout 300 "$cli" zmodem receive --device "$b" --dir "$work/out" 2> "$work/rx.err" & ;;
  rz) (cd "$work/out" && exec timeout 300 rz < "$b" > "$b" 2> "$work/rx.err") & ;;
esac
rx=$!
sleep 0.3
# The sender is given a folder-qualified name: only the last part may
# arrive.
tx_status=0
case "$sender" in
  ours) (cd "$work/send" && timeout 300 "$cli" zmodem send --device "$a" "${files[@]}" sub/inner.txt 2> "$work/tx.err") ||
    tx_status=$? ;;
  sz | sz-e)
    escape=()
    [ "$sender" = sz-e ] && escape=(-e)
    (cd "$work/send" && timeout 300 sz "${escape[@]}" "${files[@]}" sub/inner.txt < "$a" > "$a" 2> "$work/tx.err") ||
      tx_status=$? ;;
esac
rx_status=0
wait "$rx" || rx_status=$?
if [ "$tx_status" -ne 0 ] || [ "$rx_status" -ne 0 ]; then
  echo "sender $sender exited $tx_status, receiver $receiver exited $rx_status"
  cat "$work/tx.err" "$work/rx.err"
  exit 1
fi
for f in "${files[@]}"; do
  cmp "$work/send/$f" "$work/out/$f"
done
cmp "$work/send/sub/inner.txt" "$work/out/inner.txt"
[ ! -e "$work/out/sub" ] || { echo "a folder part of a name reached the disk"; exit 1; }
echo "$sender to $receiver at $baud baud: $((${#files[@]} + 1)) files identical"
