#!/usr/bin/env bash
# Our receiver takes files from Debian's lrzsz `sz`, a real ZMODEM peer,
# through the line simulator: every file must arrive byte-identical.
#   interop_sz_to_receiver.sh KESTROVA_CLI LINE_SIM BAUD
set -euo pipefail
cli=$1 linesim=$2 baud=$3
command -v sz >/dev/null || { echo "sz (lrzsz) is not installed"; exit 1; }
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/send/sub" "$work/out"
: > "$work/send/empty"
printf 'x' > "$work/send/one"
for n in 1023 1024 1025; do head -c "$n" /dev/urandom > "$work/send/b$n"; done
# Every byte value, many times over, in a random order.
head -c $((baud >= 100000 ? 1048576 : 20000)) /dev/urandom > "$work/send/random"
printf 'in a folder\n' > "$work/send/sub/inner.txt"

"$linesim" --baud "$baud" > "$work/ends" 2> "$work/sim.err" &
sim=$!
for _ in $(seq 50); do [ -s "$work/ends" ] && grep -q '^B ' "$work/ends" && break; sleep 0.1; done
a=$(awk '/^A /{print $2}' "$work/ends")
b=$(awk '/^B /{print $2}' "$work/ends")

timeout 300 "$cli" zmodem receive --device "$b" --dir "$work/out" 2> "$work/rx.err" &
rx=$!
sleep 0.3
# sz is given the folder-qualified name: only the last part may arrive.
(cd "$work/send" && timeout 300 sz empty one b1023 b1024 b1025 random sub/inner.txt < "$a" > "$a" 2> "$work/sz.err")
status=0
wait "$rx" || status=$?
if [ "$status" -ne 0 ]; then
  echo "receiver failed ($status)"; cat "$work/rx.err" "$work/sz.err"; exit 1
fi
for f in empty one b1023 b1024 b1025 random; do
  cmp "$work/send/$f" "$work/out/$f"
done
cmp "$work/send/sub/inner.txt" "$work/out/inner.txt"
[ ! -e "$work/out/sub" ] || { echo "a folder part of a name reached the disk"; exit 1; }
echo "7 passed, 0 failed"
