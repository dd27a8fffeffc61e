#!/usr/bin/env bash
# Whole ZMODEM sessions through the line simulator while it damages the
# line: flipped bits, lost bytes, doubled bytes and stalls longer than the
# 2.5 s byte time-out. Three pairings: lrzsz `sz` to our receiver, our
# sender to lrzsz `rz`, and our sender to our receiver.
#
# A noisy line may make a transfer fail; what must never happen is a
# transfer that claims success without the files. So for every run:
#   - when our program exits 0, every file is at the receiver,
#     byte-identical;
#   - when it fails, it exits 1 and says "Zmodem ... error (N)" on stderr
#     (no crash, no hang until the watchdog `timeout` ends it);
#   - our receiver writes nothing outside its --dir, whatever the outcome.
# Cases marked "all" are mild enough that every run must succeed, on both
# ends; the others only report how many runs got through.
#
# Faults are seeded and the test files are made from fixed seeds, so a run
# repeats byte for byte on the line up to the peers' scheduling.
#   interop_faults.sh KESTROVA_CLI LINE_SIM
set -uo pipefail
# Absolute: the ends run from folders of their own.
cli=$(realpath "$1") linesim=$(realpath "$2")
for peer in sz rz; do
  command -v "$peer" >/dev/null || { echo "$peer (lrzsz) is not installed"; exit 1; }
done

# Each peer gets its own watchdog, well above the longest way a transfer
# can legitimately take to give up (ten header waits of ten seconds).
watchdog=150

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
violations=0
cleanup() {
  stop_all
  if [ "$violations" -eq 0 ]; then rm -rf "$work"; else echo "logs kept in $work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The files, the same bytes on every run: an empty one, one byte, just past
# one 1024-byte subpacket, every byte value many times over, and one that
# sits in a folder, whose folder part must never reach the disk.
send=$work/send
mkdir -p "$send/sub" "$work/logs"
: > "$send/empty"
printf 'x' > "$send/one"
random_bytes() { perl -e 'srand($ARGV[0]); print pack("C*", map { int(rand(256)) } 1 .. $ARGV[1])' "$1" "$2"; }
random_bytes 1025 1025 > "$send/b1025"
random_bytes 7 204800 > "$send/random"
printf 'in a folder\n' > "$send/sub/inner.txt"
# What is offered, and the plain name each must arrive under.
offered=(empty one b1025 random sub/inner.txt)
arrives_as() { basename "$1"; }

# name | baud | must every run succeed: all or some | line simulator faults
# The heavy bit error rate is put on the data direction only: a damaged
# reply costs a ten-second header wait on each side, and ten of those would
# make a run take minutes without showing anything new. The 3 s stalls,
# longer than the 2.5 s byte time-out, come at 4 s and 8 s: at 460800 baud
# the first falls in the middle of the large file.
cases=(
  "bits-1e-6|1000000|all|--bit-error-rate 1e-6 --seed 11"
  "short-stalls|1000000|all|--stall-every 1 --stall-for 300"
  "bits-1e-5|1000000|some|--bit-error-rate 1e-5 --seed 12"
  "bits-5e-5-ab|1000000|some|--bit-error-rate-ab 5e-5 --seed 13"
  "drops-1e-4|1000000|some|--drop-rate 1e-4 --seed 14"
  "dups-1e-4|1000000|some|--dup-rate 1e-4 --seed 15"
  "stalls-3s|460800|some|--stall-every 4 --stall-for 3000"
)
pairs=("sz ours" "ours rz" "ours ours")

violation() {
  echo "VIOLATION [$tag]: $*"
  violations=$((violations + 1))
}

# Judges one of our two ends after a run: "$1" receiver or sender, "$2" its
# exit status, "$3" its stderr. An end that exited 0 claims success.
check_ours() {
  local role=$1 rc=$2 err=$3 what
  [ "$role" = receiver ] && what="Zmodem download error" || what="Zmodem send error"
  if [ "$rc" -eq 0 ]; then
    claims+=("$role")
    return
  fi
  ours_ok=0
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    violation "our $role did not end by itself within $watchdog s"
  elif [ "$rc" -ne 1 ]; then
    violation "our $role exited $rc (1 is a failed transfer)"
  elif ! grep -Eq "$what \(-?[0-9]+\)" "$err"; then
    violation "our $role exited 1 without \"$what (N)\" on stderr"
  fi
}

succeeded=0 failed=0
for case in "${cases[@]}"; do
  IFS='|' read -r name baud expect faults <<< "$case"
  for pair in "${pairs[@]}"; do
    read -r sender receiver <<< "$pair"
    tag="$name $sender->$receiver"
    run=$work/run.$name.$sender-$receiver
    logs=$work/logs/$name.$sender-$receiver
    mkdir -p "$run/out" "$run/cwd" "$run/home" "$logs"
    touch "$logs/stamp"
    sleep 0.05

    # shellcheck disable=SC2086  # the faults are separate options
    line_start "$linesim" "$logs" --baud "$baud" $faults || true
    pids+=("$line_pid")
    if [ -z "$a" ] || [ -z "$b" ]; then
      violation "the line simulator did not start"; cat "$logs/sim.err"; stop_all; continue
    fi

    started=$SECONDS
    # The receiver listens first, as on the equipment's line.
    if [ "$receiver" = rz ]; then
      (cd "$run/out" && exec timeout "$watchdog" rz < "$b" > "$b" 2> "$logs/rx.err") &
    else
      (cd "$run/cwd" && HOME=$run/home exec timeout "$watchdog" "$cli" zmodem receive \
        --device "$b" --baud "$baud" --dir "$run/out" 2> "$logs/rx.err") &
    fi
    rx=$!
    pids+=("$rx")
    sleep 0.3
    if [ "$sender" = sz ]; then
      # -f puts the folder part of sub/inner.txt on the line.
      (cd "$send" && exec timeout "$watchdog" sz -f "${offered[@]}" < "$a" > "$a" 2> "$logs/tx.err") &
    else
      (cd "$send" && exec timeout "$watchdog" "$cli" zmodem send \
        --device "$a" --baud "$baud" "${offered[@]}" 2> "$logs/tx.err") &
    fi
    tx=$!
    pids+=("$tx")
    rx_rc=0 tx_rc=0
    wait "$tx" || tx_rc=$?
    wait "$rx" || rx_rc=$?
    stop_all

    claims=() ours_ok=1
    if [ "$receiver" = ours ]; then
      check_ours receiver "$rx_rc" "$logs/rx.err"
      # Nothing may change under the work folder but --dir and the logs.
      outside=$(find "$work" \( -path "$run/out" -o -path "$work/logs" \) -prune -o -newer "$logs/stamp" -print)
      [ -z "$outside" ] || violation "our receiver wrote outside --dir: $outside"
      [ ! -e "$run/out/sub" ] || violation "the folder part of sub/inner.txt reached the disk"
    fi
    [ "$sender" = ours ] && check_ours sender "$tx_rc" "$logs/tx.err"

    if [ "${#claims[@]}" -gt 0 ]; then
      for f in "${offered[@]}"; do
        cmp -s "$send/$f" "$run/out/$(arrives_as "$f")" ||
          violation "our ${claims[0]}${claims[1]:+ and ${claims[1]}} exited 0 but $(arrives_as "$f") is missing or differs"
      done
    fi
    if [ "$expect" = all ] && { [ "$ours_ok" -eq 0 ] || [ "$rx_rc" -ne 0 ] || [ "$tx_rc" -ne 0 ]; }; then
      violation "a mild fault case failed (sender exit $tx_rc, receiver exit $rx_rc)"
    fi
    if [ "$ours_ok" -eq 1 ]; then
      succeeded=$((succeeded + 1)); outcome=succeeded
    else
      failed=$((failed + 1)); outcome=failed
    fi
    echo "$tag: $outcome (sender exit $tx_rc, receiver exit $rx_rc, $((SECONDS - started)) s)"
  done
done

echo "$succeeded runs succeeded, $failed failed, $violations violations"
[ "$violations" -eq 0 ]
