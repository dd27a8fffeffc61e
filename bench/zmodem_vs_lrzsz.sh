#!/usr/bin/env bash
# Our ZMODEM sender and receiver (kestrova-cli zmodem send / receive) side by
# side with Debian's lrzsz sz and rz, in every pairing. Run by hand after a
# Release build; it prints three tables and asserts nothing:
#   bash bench/zmodem_vs_lrzsz.sh [BUILD_DIR] [WORK_DIR]
#
# (a) Raw speed: a 16 MiB random file over a plain pty pair, three rounds.
#     The pty pair is joined by a small Python relay written below (python3
#     is already on every machine that builds this; socat would need an
#     install): two threads, one a direction, copying at once with no
#     pacing. Its CPU is not counted. Each side runs under bash `time` in its
#     own subshell, so the CPU figures are that side's alone (user + system).
#     "wall" runs from the sender's start to the sender's exit: a sender
#     exits once the receiver has answered its ZFIN, i.e. when the file is
#     complete at the far end. "rx exit" is when the receiver ended, from
#     the same start; it includes the receiver's wait for the sender's "OO"
#     (lrzsz rz waits up to 30 s when a flushing sz loses it on the pty).
# (b) Payload efficiency at 9600 baud through line-sim: a 20 KiB random file,
#     file bytes / (seconds x 960), 960 bytes/s being all that 9600 baud 8N1
#     can carry. Seconds from the sender's start (its first byte goes out at
#     once) to the sender's exit, and to the receiver's exit; the CPU each
#     side used meanwhile (a slow line must not keep either busy).
# (c) Per-file overhead: 100 files of 100 bytes through line-sim at 1 Mbaud;
#     the bytes both directions carried (line-sim's "bytes in" at exit) less
#     the 10,000 payload bytes, divided by 100.
# (d) Raw speed for small sessions: a 1 MiB random file, then 100 files of
#     500 bytes, over the plain pty pair as in (a); ROUNDS rounds (5 unless
#     set), each round's figures and then the medians of every pairing.
set -euo pipefail
# Absolute: each side runs from a folder of its own.
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d "${TMPDIR:-/var/tmp}/kestrova-zbench-XXXXXX")}
# Each side runs in its own folder: the programs are named by full paths.
build=$(cd "$build" && pwd)
work=$(mkdir -p "$work" && cd "$work" && pwd)
cli=$build/src/cli/kestrova-cli
linesim=$build/tools/line-sim/line-sim
for tool in sz rz python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (sz and rz: Debian's lrzsz)"; exit 1; }
done
if [ ! -x "$cli" ] || [ ! -x "$linesim" ]; then echo "build $cli and $linesim first"; exit 1; fi
limit=300   # a watchdog for each side; a healthy run takes seconds
pairs=("sz rz" "sz ours" "ours rz" "ours ours")

pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap stop_all EXIT
trap 'exit 130' INT TERM
mkdir -p "$work"
echo "work folder: $work"

cat > "$work/relay.py" <<'EOF'
# Two pty pairs joined master to master; prints the two slave paths. The
# relay keeps both slaves open itself, so a side that closes its end does
# not hang up the line for the other.
import os, pty, signal, sys, threading, tty

ends = []
for _ in range(2):
    master, slave = pty.openpty()
    tty.setraw(slave)
    ends.append((master, slave))
print(os.ttyname(ends[0][1]))
print(os.ttyname(ends[1][1]), flush=True)

def pump(source, sink):
    while True:
        view = memoryview(os.read(source, 65536))
        while view:
            view = view[os.write(sink, view):]

for source, sink in ((ends[0][0], ends[1][0]), (ends[1][0], ends[0][0])):
    threading.Thread(target=pump, args=(source, sink), daemon=True).start()
signal.sigwait([signal.SIGTERM, signal.SIGINT])
EOF

now() { date +%s.%N; }

# side NAME DIR DEVICE BAUD KIND ARGS...: runs one end in DIR, in the
# background, leaving NAME.start, .end, .rc, .cpu (user system) and .err.
side() {
  local name=$1 dir=$2 dev=$3 baud=$4 kind=$5
  shift 5
  (
    cd "$dir"
    TIMEFORMAT='%3U %3S'
    now > "$logs/$name.start"
    rc=0
    { time case $kind in
        sz | rz) timeout "$limit" "$kind" "$@" < "$dev" > "$dev" 2> "$logs/$name.err" ;;
        send) timeout "$limit" "$cli" zmodem send --device "$dev" --baud "$baud" "$@" \
                < /dev/null > /dev/null 2> "$logs/$name.err" ;;
        receive) timeout "$limit" "$cli" zmodem receive --device "$dev" --baud "$baud" --dir . \
                   < /dev/null > /dev/null 2> "$logs/$name.err" ;;
      esac; } 2> "$logs/$name.cpu" || rc=$?
    now > "$logs/$name.end"
    echo "$rc" > "$logs/$name.rc"
  ) &
  pids+=($!)
}

# session SENDER RECEIVER TX_DEVICE RX_DEVICE BAUD SEND_DIR OUT_DIR FILE...:
# the receiver listens first, then the sender starts; waits for both.
session() {
  local sender=$1 receiver=$2 txdev=$3 rxdev=$4 baud=$5 senddir=$6 out=$7
  shift 7
  rm -rf "$out"
  mkdir -p "$out"
  if [ "$receiver" = rz ]; then side rx "$out" "$rxdev" "$baud" rz; else side rx "$out" "$rxdev" "$baud" receive; fi
  local rx=$!
  sleep 0.3
  if [ "$sender" = sz ]; then side tx "$senddir" "$txdev" "$baud" sz "$@"; else side tx "$senddir" "$txdev" "$baud" send "$@"; fi
  local tx=$!
  wait "$tx" || true
  wait "$rx" || true
}

elapsed() { awk -v a="$(cat "$logs/$1")" -v b="$(cat "$logs/$2")" 'BEGIN { printf "%.2f", b - a }'; }
cpu() { awk '{ printf "%.2f", $1 + $2 }' "$logs/$1.cpu"; }
outcome() {  # the exit codes, and whether every file given arrived whole
  local verdict=same f
  for f in "${@:2}"; do cmp -s "$1/../send/$f" "$1/$f" 2>/dev/null || verdict=DIFFERS; done
  printf '%s  tx %s rx %s' "$verdict" "$(cat "$logs/tx.rc")" "$(cat "$logs/rx.rc")"
}

# Starts line-sim ("$@" its options) or the relay (no options) and sets
# the globals a (sender's end) and b (receiver's end).
start_line() {
  local kind=$1
  shift
  if [ "$kind" = relay ]; then
    python3 "$work/relay.py" > "$logs/ends" 2> "$logs/line.err" &
  else
    "$linesim" "$@" > "$logs/ends" 2> "$logs/line.err" &
  fi
  line=$!
  pids+=("$line")
  for _ in $(seq 50); do [ "$(wc -l < "$logs/ends")" -ge 2 ] && break; sleep 0.1; done
  a=$(sed -n 1p "$logs/ends" | awk '{ print $NF }')
  b=$(sed -n 2p "$logs/ends" | awk '{ print $NF }')
  if [ -z "$a" ] || [ -z "$b" ]; then echo "the $kind did not start"; cat "$logs/line.err"; exit 1; fi
}
stop_line() {
  kill "$line" 2>/dev/null || true
  wait "$line" 2>/dev/null || true
}

logs=$work/logs
mkdir -p "$logs" "$work/a/send" "$work/b/send" "$work/c/send"

echo
echo "(a) 16 MiB random file over a plain pty pair, no line simulator"
head -c $((16 << 20)) /dev/urandom > "$work/a/send/big"
size=$((16 << 20))
printf '%-12s %3s %8s %8s %9s %9s %9s  %s\n' pair run "wall s" "MB/s" "tx CPU s" "rx CPU s" "rx exit s" result
for round in 1 2 3; do
  for pair in "${pairs[@]}"; do
    read -r sender receiver <<< "$pair"
    start_line relay
    session "$sender" "$receiver" "$a" "$b" 4000000 "$work/a/send" "$work/a/out" big
    stop_line
    wall=$(elapsed tx.start tx.end)
    printf '%-12s %3s %8s %8s %9s %9s %9s  %s\n' "$sender->$receiver" "$round" "$wall" \
      "$(awk -v s="$size" -v t="$wall" 'BEGIN { printf "%.1f", s / t / 1e6 }')" \
      "$(cpu tx)" "$(cpu rx)" "$(elapsed tx.start rx.end)" "$(outcome "$work/a/out" big)"
  done
done

echo
echo "(b) 20 KiB random file at 9600 baud through line-sim (960 bytes/s at most)"
head -c 20480 /dev/urandom > "$work/b/send/small"
printf '%-12s %9s %9s %9s %9s %9s %9s  %s\n' pair "tx exit s" "eff. tx" "rx exit s" "eff. rx" "tx CPU s" "rx CPU s" \
  result
for pair in "${pairs[@]}"; do
  read -r sender receiver <<< "$pair"
  start_line line-sim --baud 9600
  session "$sender" "$receiver" "$a" "$b" 9600 "$work/b/send" "$work/b/out" small
  stop_line
  ttx=$(elapsed tx.start tx.end)
  trx=$(elapsed tx.start rx.end)
  eff() { awk -v t="$1" 'BEGIN { printf "%.3f", 20480 / (t * 960) }'; }
  printf '%-12s %9s %9s %9s %9s %9s %9s  %s\n' "$sender->$receiver" "$ttx" "$(eff "$ttx")" "$trx" "$(eff "$trx")" \
    "$(cpu tx)" "$(cpu rx)" "$(outcome "$work/b/out" small)"
done

echo
echo "(c) 100 files of 100 bytes at 1 Mbaud through line-sim: bytes on the line"
names=()
for i in $(seq -w 1 100); do
  head -c 100 /dev/urandom > "$work/c/send/f$i"
  names+=("f$i")
done
printf '%-12s %9s %9s %9s %14s %8s  %s\n' pair "A->B" "B->A" total "overhead/file" "wall s" result
for pair in "${pairs[@]}"; do
  read -r sender receiver <<< "$pair"
  start_line line-sim --baud 1000000
  session "$sender" "$receiver" "$a" "$b" 1000000 "$work/c/send" "$work/c/out" "${names[@]}"
  stop_line
  # line-sim: A to B: N bytes in, N delivered, ...
  ab=$(awk '/A to B:/ { print $5 }' "$logs/line.err")
  ba=$(awk '/B to A:/ { print $5 }' "$logs/line.err")
  printf '%-12s %9s %9s %9s %14s %8s  %s\n' "$sender->$receiver" "$ab" "$ba" $((ab + ba)) \
    "$(awk -v t=$((ab + ba)) 'BEGIN { printf "%.1f", (t - 10000) / 100 }')" "$(elapsed tx.start tx.end)" \
    "$(outcome "$work/c/out" "${names[@]}")"
done

# speed_rounds LABEL DIR BYTES FILE...: ROUNDS rounds of every pairing over
# the relay, from DIR/send into DIR/out, then the medians per pairing.
speed_rounds() {
  local label=$1 dir=$2 bytes=$3
  shift 3
  local rounds=${ROUNDS:-5} round pair sender receiver wall
  echo
  echo "$label"
  printf '%-12s %3s %8s %8s %9s %9s %9s  %s\n' pair run "wall s" "MB/s" "tx CPU s" "rx CPU s" "rx exit s" result
  : > "$logs/rounds"
  for round in $(seq "$rounds"); do
    for pair in "${pairs[@]}"; do
      read -r sender receiver <<< "$pair"
      start_line relay
      session "$sender" "$receiver" "$a" "$b" 4000000 "$dir/send" "$dir/out" "$@"
      stop_line
      wall=$(elapsed tx.start tx.end)
      printf '%-12s %3s %8s %8s %9s %9s %9s  %s\n' "$sender->$receiver" "$round" "$wall" \
        "$(awk -v s="$bytes" -v t="$wall" 'BEGIN { printf "%.2f", s / t / 1e6 }')" \
        "$(cpu tx)" "$(cpu rx)" "$(elapsed tx.start rx.end)" "$(outcome "$dir/out" "$@")"
      echo "$sender->$receiver $wall $(cpu tx) $(cpu rx) $(elapsed tx.start rx.end)" >> "$logs/rounds"
    done
  done
  echo "medians of $rounds rounds:"
  printf '%-12s %8s %8s %9s %9s %9s\n' pair "wall s" "MB/s" "tx CPU s" "rx CPU s" "rx exit s"
  for pair in "${pairs[@]}"; do
    read -r sender receiver <<< "$pair"
    awk -v p="$sender->$receiver" -v s="$bytes" '
      function median(list, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
        return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
      }
      $1 == p { n++; w[n] = $2; tc[n] = $3; rc[n] = $4; rx[n] = $5 }
      END {
        mw = median(w, n)
        printf "%-12s %8.2f %8.2f %9.2f %9.2f %9.2f\n", p, mw, s / mw / 1e6, median(tc, n), median(rc, n), median(rx, n)
      }' "$logs/rounds"
  done
}

mkdir -p "$work/d/send" "$work/e/send"
head -c $((1 << 20)) /dev/urandom > "$work/d/send/mid"
speed_rounds "(d) 1 MiB random file over a plain pty pair" "$work/d" $((1 << 20)) mid
small=()
for i in $(seq -w 1 100); do
  head -c 500 /dev/urandom > "$work/e/send/s$i"
  small+=("s$i")
done
speed_rounds "(e) 100 files of 500 bytes over a plain pty pair" "$work/e" 50000 "${small[@]}"
