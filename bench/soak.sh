#!/usr/bin/env bash
# The download soak: many short sessions through the line simulator, each
# one seeded, each judged by what it left behind.
#
# Every case draws from its seed the kind of session, the baud rate, the
# line's faults (bit errors, lost and doubled bytes, stalls) and, for
# ZMODEM, the files sent; the same seed gives the same case again:
#   quarn         a request-protocol download from quarn-sim
#   quarn-verify  the same with --verify-blocks
#   quillet       a data logger download (ZMODEM) from quillet-sim
#   sz-ours       lrzsz sz sending to kestrova-cli zmodem receive
#   ours-rz       kestrova-cli zmodem send to lrzsz rz
#   ours-ours     our sender to our receiver
# Each case ends as one of
#   identical  every one of our ends exited 0 and the files (downloads:
#              the downloaded files and the reports extracted from them)
#              are byte for byte what the sender or the simulator holds
#   failed     one of our ends exited 1 with its message on stderr, and
#              none claimed success over a wrong file
#   false      one of our ends exited 0, but a file is missing or differs
#   hang       a case's files stopped growing for --hang-after seconds
#              (well above the protocols' own time-outs), or the case ran
#              past --ceiling seconds: everything of the case is killed
#   silent     one of our ends exited other than 0 or 1, or 1 without its
#              message (a crash, or a failure nobody is told about)
# The run exits 1 on any hang or silent failure, and on a false success of
# a ZMODEM kind or of quarn-verify. A request-protocol download without
# verification may now and then take a damaged reply whose 16-bit additive
# checksum still matches: such false successes are counted, not failed.
#
# Each case that did not end identical keeps its stderr, the line
# simulator's summary, the traces of our ends (gzip) and a note of its
# settings in RESULTS/case-SEED-KIND/; a false success or hang also keeps
# what arrived. RESULTS/cases.tsv has one line a case.
#
#   bash bench/soak.sh [--minutes M | --cases N] [--jobs J] [--results DIR]
#                      [--seed BASE] [--only SEED]... [--case N]
#                      [--hang-after S] [--ceiling S] [--line-extra OPTIONS]
#                      [--dry-run] [--damage] [BUILD_DIR]
#   bash bench/soak.sh --tally RESULTS [--tally RESULTS]...
# --cases N     run cases BASE, BASE+1, ..., BASE+N-1 (default 40)
# --minutes M   start new cases for M minutes, then let the running ones end
# --seed BASE   the first case's seed (default: drawn, and printed)
# --only SEED   run just the case of this seed (may be given again)
# --case N      run just case N of the run whose --seed is given
# --jobs J      cases at a time, each with its own line simulator and
#               folder (default 4)
# --results DIR where the tally and the failing cases go (default a new
#               folder under /var/tmp, printed)
# --hang-after S  seconds without a new byte that make a hang (default 240;
#               our sender takes up to about 150 s to give up on a garbled line)
# --ceiling S   seconds after which a case hangs however it moves (1800)
# --line-extra OPTIONS  line-sim options added to every case's own, e.g.
#               "--drop-rate 1" for a dead line
# --dry-run     print each case's settings without running it
# --tally RESULTS  print the tally of earlier runs' results folders
#               together, and exit as a run with those cases would
# --damage      for testing this script: change a byte of whatever arrived
#               before it is compared, so every completed case must count
#               as a false success
# A re-run repeats a case's settings, file bytes and faulted byte
# positions; the ends' timing on the ptys may still differ.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
usage() { sed -n '/^#   bash bench\/soak.sh/,/^# positions/p' "$0" | sed 's/^# \{0,1\}//'; }

cases=40 minutes= jobs=4 results= base= only=() case_no= hang_after=240 ceiling=1800 dry=0 damage=0 build= extra= tallies=()
while [ $# -gt 0 ]; do
  case $1 in
    --cases) cases=$2; minutes=; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --results) results=$2; shift 2 ;;
    --seed) base=$2; shift 2 ;;
    --only) only+=("$2"); shift 2 ;;
    --case) case_no=$2; shift 2 ;;
    --hang-after) hang_after=$2; shift 2 ;;
    --ceiling) ceiling=$2; shift 2 ;;
    --line-extra) extra=$2; shift 2 ;;
    --tally) tallies+=("$2"); shift 2 ;;
    --dry-run) dry=1; shift ;;
    --damage) damage=1; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "soak.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) [ -z "$build" ] || { echo "soak.sh: one build folder only" >&2; exit 2; }; build=$1; shift ;;
  esac
done
number() { [[ $2 =~ ^[0-9]+$ ]] || { echo "soak.sh: $1 takes a whole number, not \"$2\"" >&2; exit 2; }; }
for pair in "--cases:$cases" "--jobs:$jobs" "--hang-after:$hang_after" "--ceiling:$ceiling" ${minutes:+"--minutes:$minutes"} \
  ${base:+"--seed:$base"} ${case_no:+"--case:$case_no"}; do
  number "${pair%%:*}" "${pair#*:}"
done
for seed in "${only[@]}"; do number --only "$seed"; done
[ "$jobs" -ge 1 ] || { echo "soak.sh: --jobs takes 1 or more" >&2; exit 2; }
if [ -n "$case_no" ]; then
  [ -n "$base" ] || { echo "soak.sh: --case N goes with the --seed of the run it comes from" >&2; exit 2; }
  [ "$case_no" -ge 1 ] || { echo "soak.sh: cases are numbered from 1" >&2; exit 2; }
  only+=("$((base + case_no - 1))")
fi
[ -n "$base" ] || base=$(( $(od -An -N4 -tu4 /dev/urandom) % 900000000 + 1 ))

build=${build:-build}
cli=$(realpath -e "$build/src/cli/kestrova-cli" 2>/dev/null) || cli=
linesim=$(realpath -e "$build/tools/line-sim/line-sim" 2>/dev/null) || linesim=
quarnsim=$(realpath -e "$build/tools/quarn-sim/quarn-sim" 2>/dev/null) || quarnsim=
quilletsim=$(realpath -e "$build/tools/quillet-sim/quillet-sim" 2>/dev/null) || quilletsim=
makedownload=$(realpath -e "$build/bench/bench_make_download" 2>/dev/null) || makedownload=
if [ "$dry" -eq 0 ] && [ "${#tallies[@]}" -eq 0 ]; then
  if [ -z "$cli" ] || [ -z "$linesim" ] || [ -z "$quarnsim" ] || [ -z "$quilletsim" ]; then
    echo "soak.sh: build kestrova-cli, line-sim, quarn-sim and quillet-sim in $build first" >&2
    exit 2
  fi
  for tool in sz rz perl gzip; do
    command -v "$tool" >/dev/null || { echo "soak.sh: $tool is not installed (sz, rz: lrzsz)" >&2; exit 2; }
  done
fi

# ---------------------------------------------------------------- drawing
# A small generator of its own (a Weyl sequence through a 32-bit mixer,
# in shell arithmetic), so that a seed means the same case on every
# machine and shell version, and neighbouring seeds unrelated cases.
rng=0 out=0
mix() {
  local x=$1
  x=$(( (((x >> 16) ^ x) * 0x45d9f3b) & 0xffffffff ))
  x=$(( (((x >> 16) ^ x) * 0x45d9f3b) & 0xffffffff ))
  out=$(( (x >> 16) ^ x ))
}
rng_seed() { mix $(( ($1 ^ ($1 >> 32)) & 0xffffffff )); rng=$out; }
rng_next() { rng=$(( (rng + 0x9e3779b9) & 0xffffffff )); mix "$rng"; }
# pick N: r = a number from 0 to N-1.
pick() { rng_next; r=$(( out % $1 )); }
# choose WORD...: r = one of the words.
choose() { pick $#; local words=("$@"); r=${words[$r]}; }

bauds=(9600 19200 38400 57600 115200)
rates=(1e-6 2e-6 5e-6 1e-5 2e-5 5e-5 1e-4 2e-4 5e-4 1e-3)

# plan SEED: sets kind baud ber drop dup stall_every stall_for faults
# (line-sim's options) files (for ZMODEM: "size:content" each) and pool
# (for downloads: which served file).
plan() {
  local seed=$1 i n size content budget
  rng_seed "$seed"
  pick 100
  if [ "$r" -lt 12 ]; then kind=quarn
  elif [ "$r" -lt 24 ]; then kind=quarn-verify
  elif [ "$r" -lt 34 ]; then kind=quillet
  elif [ "$r" -lt 56 ]; then kind=sz-ours
  elif [ "$r" -lt 78 ]; then kind="ours-rz"
  else kind="ours-ours"
  fi
  # The equipment's own line is 9600 baud: most downloads run at it.
  pick 2
  if [ "${kind#quarn}" != "$kind" ] && [ "$r" -eq 0 ]; then baud=9600; else choose "${bauds[@]}"; baud=$r; fi
  pick 10; if [ "$r" -eq 0 ]; then ber=0; else choose "${rates[@]}"; ber=$r; fi
  pick 5; if [ "$r" -lt 3 ]; then drop=0; else choose 1e-5 1e-4 1e-3; drop=$r; fi
  pick 5; if [ "$r" -lt 3 ]; then dup=0; else choose 1e-5 1e-4 1e-3; dup=$r; fi
  stall_every=0 stall_for=0
  pick 3
  if [ "$r" -eq 0 ]; then
    choose 1 2 4 8; stall_every=$r
    # Shorter than the gap between stalls, or the line never carries a byte.
    while :; do choose 100 300 1000 3000; [ "$r" -lt $((stall_every * 1000)) ] && break; done
    stall_for=$r
  fi
  faults="--baud $baud --seed $seed"
  [ "$ber" = 0 ] || faults+=" --bit-error-rate $ber"
  [ "$drop" = 0 ] || faults+=" --drop-rate $drop"
  [ "$dup" = 0 ] || faults+=" --dup-rate $dup"
  [ "$stall_every" = 0 ] || faults+=" --stall-every $stall_every --stall-for $stall_for"
  [ -z "$extra" ] || faults+=" $extra"
  # A heavy fault rate makes every byte cost many times its line time (or
  # the session fail): such cases get small files, so that a soak spends
  # its time on many cases rather than on a few slow ones.
  local heavy=0 seconds
  case $ber in 2e-4 | 5e-4 | 1e-3) heavy=1 ;; esac
  [ "$drop" = 1e-3 ] || [ "$dup" = 1e-3 ] && heavy=1
  files=() pool=
  case $kind in
    quarn | quarn-verify)
      if [ "$heavy" -eq 1 ]; then choose q-zvk-ke q-1 q-qbx-ke; else choose q-zvk-ke q-qbx-ke q-qbx-yf q-1 q-4 q-12; fi
      pool=$r ;;
    quillet)
      if [ "$heavy" -eq 1 ]; then choose l-sample l-1 l-5 l-5-nov; else choose l-sample l-1 l-5 l-20 l-5-nov l-20-nov; fi
      pool=$r ;;
    *)
      pick 20
      if [ "$r" -lt 12 ]; then n=1; elif [ "$r" -lt 17 ]; then pick 2; n=$((r + 2)); else pick 3; n=$((r + 4)); fi
      # The files together take some seconds of line time: 3 on a heavy
      # fault rate, mostly 8, now and then 30 (a few hundred KiB at
      # 115200 baud).
      pick 10
      if [ "$heavy" -eq 1 ]; then seconds=3; elif [ "$r" -eq 0 ]; then seconds=30; else seconds=8; fi
      budget=$((baud / 10 * seconds / n))
      for ((i = 0; i < n; i++)); do
        pick 20
        if [ "$r" -lt 2 ]; then size=0
        elif [ "$r" -lt 5 ]; then pick 100; size=$((r + 1))
        elif [ "$r" -lt 10 ]; then pick 4000; size=$((r + 100))
        elif [ "$r" -lt 16 ]; then pick 61440; size=$((r + 4096))
        else pick 360000; size=$((r + 65536))
        fi
        [ "$size" -le "$budget" ] || size=$budget
        # Mostly random bytes; some files made of the bytes ZMODEM must
        # escape, some of text.
        pick 20
        if [ "$r" -lt 14 ]; then content=random; elif [ "$r" -lt 17 ]; then content=controls; else content=text; fi
        files+=("$size:$content")
      done
      ;;
  esac
}

describe() {
  local what
  case $kind in
    quarn | quarn-verify | quillet) what=$pool ;;
    *) what="${#files[@]} file(s) ${files[*]}" ;;
  esac
  echo "$kind $what | line-sim $faults"
}

# tally CASES_TSV...: the table per kind, and for all request-protocol and
# all ZMODEM kinds; answers 1 when a case hung, failed silently or made a
# false success that counts.
tally() {
  awk -F'\t' '
    function add(k, o) { n[k]++; c[k, o]++; s[k] += $5 }
    {
      add($3, $4)
      if ($3 ~ /^quarn/) add("request protocol", $4); else add("ZMODEM (all)", $4)
      add("all", $4)
    }
    END {
      printf "%-18s %6s %10s %8s %8s %6s %7s %7s\n", "kind", "cases", "identical", "failed", "false", "hang", "silent", "mean s"
      m = split("quarn|quarn-verify|quillet|sz-ours|ours-rz|ours-ours|request protocol|ZMODEM (all)|all", order, "|")
      for (i = 1; i <= m; i++) {
        k = order[i]
        if (!n[k]) continue
        printf "%-18s %6d %10d %8d %8d %6d %7d %7.1f\n", k, n[k], c[k, "identical"], c[k, "failed"], c[k, "false"],
               c[k, "hang"], c[k, "silent"], s[k] / n[k]
      }
    }' "$@"
  echo "(failed: exited 1 with its message; false: exited 0 over a missing or wrong file;"
  echo " hang: killed by the watchdog; silent: a crash or a failure without a message)"
  local bad
  bad=$(awk -F'\t' '$4 == "hang" || $4 == "silent" || ($4 == "false" && $3 != "quarn") { n++ } END { print n + 0 }' "$@")
  if [ "$bad" -gt 0 ]; then
    echo "soak: $bad case(s) hung, failed silently, or claimed success over a wrong file"
    return 1
  fi
  return 0
}

if [ "${#tallies[@]}" -gt 0 ]; then
  files=()
  for d in "${tallies[@]}"; do
    [ -f "$d/cases.tsv" ] || { echo "soak.sh: no cases.tsv in $d" >&2; exit 2; }
    files+=("$d/cases.tsv")
  done
  tally "${files[@]}"
  exit
fi

if [ "$dry" -eq 1 ]; then
  if [ "${#only[@]}" -gt 0 ]; then seeds=("${only[@]}"); else seeds=($(seq "$base" $((base + cases - 1)))); fi
  for seed in "${seeds[@]}"; do plan "$seed"; echo "seed $seed: $(describe)"; done
  exit 0
fi

# ----------------------------------------------------------------- set-up
work=$(mktemp -d "${TMPDIR:-/var/tmp}/kestrova-soak-work-XXXXXX")
if [ -z "$results" ]; then results=$(mktemp -d "${TMPDIR:-/var/tmp}/kestrova-soak-XXXXXX"); fi
mkdir -p "$results" || exit 2
results=$(realpath "$results")
: > "$results/cases.tsv"
running=()
run_cleanup() {
  local pid
  for pid in "${running[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${running[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap run_cleanup EXIT
trap 'exit 130' INT TERM HUP

# What the downloads serve: the sample downloads, and sets of N joints.
pool_dir=$work/pool
mkdir -p "$pool_dir"
"$cli" samples "$pool_dir/samples" > /dev/null || { echo "soak.sh: kestrova-cli samples failed" >&2; exit 1; }
for family in zvk-ke qbx-ke qbx-yf; do
  mkdir -p "$pool_dir/q-$family"
  cp "$pool_dir/samples/downloads/quarn-$family/data.qn" "$pool_dir/q-$family/"
done
mkdir -p "$pool_dir/l-sample"
cp "$pool_dir/samples/downloads/quillet/Report."* "$pool_dir/l-sample/"
for n in 1 4 5 12 20; do
  if [ -n "$makedownload" ]; then
    "$makedownload" "$pool_dir/made-$n" "$n" > /dev/null || { echo "soak.sh: bench_make_download failed" >&2; exit 1; }
    mkdir -p "$pool_dir/q-$n" "$pool_dir/l-$n" "$pool_dir/l-$n-nov"
    cp "$pool_dir/made-$n/quarn/data.qn" "$pool_dir/q-$n/"
    cp "$pool_dir/made-$n/quillet/Report."* "$pool_dir/l-$n/"
    cp "$pool_dir/made-$n/quillet/Report.dat" "$pool_dir/made-$n/quillet/Report.inx" "$pool_dir/l-$n-nov/"
  else
    # Without the benchmarks built, the samples stand in for every size.
    cp -r "$pool_dir/q-qbx-ke" "$pool_dir/q-$n"
    cp -r "$pool_dir/l-sample" "$pool_dir/l-$n"
    mkdir -p "$pool_dir/l-$n-nov"
    cp "$pool_dir/l-sample/Report.dat" "$pool_dir/l-sample/Report.inx" "$pool_dir/l-$n-nov/"
  fi
done

# make_file PATH SIZE CONTENT SEED: the file's bytes follow from the seed.
make_file() {
  perl -e '
    my ($path, $size, $content, $seed) = @ARGV;
    srand($seed);
    my @escaped = (0x18, 0x10, 0x11, 0x13, 0x0d, 0x8d, 0x90, 0x91, 0x93, 0x98, 0x40, 0x7f, 0xff, 0x00);
    my $out = "";
    if ($content eq "text") {
      while (length($out) < $size) { $out .= sprintf("joint %d pressure %.1f\r\n", int(rand(1000)), rand(400)); }
      $out = substr($out, 0, $size);
    } elsif ($content eq "controls") {
      $out = pack("C*", map { $escaped[int(rand(@escaped))] } 1 .. $size);
    } else {
      $out = pack("C*", map { int(rand(256)) } 1 .. $size);
    }
    open(my $f, ">:raw", $path) or die "$path: $!";
    print $f $out;
    close($f) or die "$path: $!";
  ' "$@"
}

# Sum of the sizes of the files under the folders given: a case's progress.
progress() { find "$@" -type f -printf '%s\n' 2>/dev/null | awk '{ n += $1 } END { print n + 0 }'; }
# What lrzsz rz says it has received, from its stderr: rz holds the file's
# bytes back in a buffer of its own, so on a slow, noisy line the file may
# stay empty for minutes while the transfer moves on.
rz_received() {
  [ -f "$1" ] || { echo 0; return; }
  tr '\r' '\n' < "$1" | awk '/Bytes received:/ { split($3, f, "/"); if (f[1] + 0 > n) n = f[1] + 0 } END { print n + 0 }'
}

# --------------------------------------------------------------- one case
# run_case NUMBER SEED, in a subshell of its own: appends its line to
# cases.tsv and prints it.
run_case() {
  local number=$1 seed=$2
  plan "$seed"
  local dir=$work/case-$seed
  local logs=$dir/logs
  rm -rf "$dir"
  mkdir -p "$dir/send" "$dir/out" "$dir/home" "$dir/cwd" "$logs"
  describe > "$logs/settings"
  local case_pids=()
  stop_case() {
    local pid
    for pid in "${case_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for _ in 1 2 3 4 5 6; do
      local alive=0
      for pid in "${case_pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
      [ "$alive" -eq 0 ] && break
      sleep 0.5
    done
    for pid in "${case_pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    for pid in "${case_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    case_pids=()
  }
  trap stop_case EXIT
  trap 'exit 143' TERM INT HUP
  export HOME=$dir/home XDG_CACHE_HOME=$dir/cache XDG_CONFIG_HOME=$dir/config
  unset XDG_RUNTIME_DIR
  local started=$SECONDS

  # The ends: ours (watched, judged) and the others (stopped when ours end).
  local ours=() others=() names=() watch=()
  local i size content name
  case $kind in
    sz-ours | ours-rz | ours-ours)
      for ((i = 0; i < ${#files[@]}; i++)); do
        size=${files[$i]%%:*} content=${files[$i]#*:}
        name=f$((i + 1))-$seed.bin
        make_file "$dir/send/$name" "$size" "$content" "$((seed * 7 + i))"
        names+=("$name")
      done
      watch=("$dir/out")
      ;;
    quillet) watch=("$dir/cache") ;;
    *) watch=("$dir/cache") ;;
  esac

  # shellcheck source=../tools/line-sim/line-sim-start.sh
  . "$here/../tools/line-sim/line-sim-start.sh"
  # shellcheck disable=SC2086  # the options are words of their own
  if ! line_start "$linesim" "$logs" $faults; then
    case_pids+=("$line_pid")
    finish "$number" "$seed" silent "the line simulator did not start" "$started"
    return
  fi
  case_pids+=("$line_pid")

  local rx_pid= tx_pid= dl_pid= eq_pid=
  case $kind in
    sz-ours | ours-rz | ours-ours)
      if [ "$kind" = ours-rz ]; then
        (cd "$dir/out" && exec rz < "$b" > "$b" 2> "$logs/rx.err") &
        rx_pid=$!; others+=("$rx_pid")
      else
        (cd "$dir/cwd" && exec "$cli" zmodem receive --device "$b" --baud "$baud" --dir "$dir/out" \
          --trace "$logs/rx.trace" < /dev/null > "$logs/rx.out" 2> "$logs/rx.err") &
        rx_pid=$!; ours+=("$rx_pid")
      fi
      case_pids+=("$rx_pid")
      sleep 0.3
      if [ "$kind" = sz-ours ]; then
        (cd "$dir/send" && exec sz "${names[@]}" < "$a" > "$a" 2> "$logs/tx.err") &
        tx_pid=$!; others+=("$tx_pid")
      else
        (cd "$dir/send" && exec "$cli" zmodem send --device "$a" --baud "$baud" --trace "$logs/tx.trace" \
          "${names[@]}" < /dev/null > "$logs/tx.out" 2> "$logs/tx.err") &
        tx_pid=$!; ours+=("$tx_pid")
      fi
      case_pids+=("$tx_pid")
      ;;
    quarn | quarn-verify)
      "$quarnsim" --device "$a" --baud "$baud" --data "$pool_dir/$pool/data.qn" 2> "$logs/eq.err" &
      eq_pid=$!; others+=("$eq_pid"); case_pids+=("$eq_pid")
      local verify=()
      [ "$kind" = quarn-verify ] && verify=(--verify-blocks)
      (cd "$dir/cwd" && exec "$cli" download --equipment quarn --device "$b" --report-folder "$dir/reports" \
        --folder got --timeout 30 "${verify[@]}" --trace "$logs/dl.trace" < /dev/null > "$logs/dl.out" 2> "$logs/dl.err") &
      dl_pid=$!; ours+=("$dl_pid"); case_pids+=("$dl_pid")
      ;;
    quillet)
      (cd "$dir/cwd" && exec "$cli" download --equipment quillet --device "$b" --report-folder "$dir/reports" \
        --folder got --timeout 30 --trace "$logs/dl.trace" < /dev/null > "$logs/dl.out" 2> "$logs/dl.err") &
      dl_pid=$!; ours+=("$dl_pid"); case_pids+=("$dl_pid")
      # The logger starts its transfer once the download waits for it.
      sleep 1
      "$quilletsim" --device "$a" --baud "$baud" --dir "$pool_dir/$pool" 2> "$logs/eq.err" &
      eq_pid=$!; others+=("$eq_pid"); case_pids+=("$eq_pid")
      ;;
  esac

  # The watchdog: a case whose files reach no new size for longer than
  # any of the protocols' waits (or that runs past the ceiling) hangs.
  # Only a new greatest size counts: a receiver sent back to the same
  # position again and again cuts its file and writes the same bytes anew.
  local most=-1 last_move=$SECONDS hang= pid alive now_size
  while :; do
    alive=0
    for pid in "${ours[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" -eq 1 ] || break
    now_size=$(progress "${watch[@]}")
    [ "$kind" = ours-rz ] && now_size=$((now_size + $(rz_received "$logs/rx.err")))
    if [ "$now_size" -gt "$most" ]; then most=$now_size; last_move=$SECONDS; fi
    if [ $((SECONDS - last_move)) -ge "$hang_after" ]; then
      hang="no new byte for $hang_after s (at $most bytes)"; break
    fi
    if [ $((SECONDS - started)) -ge "$ceiling" ]; then hang="still running after $ceiling s"; break; fi
    sleep 1 &
    wait $! 2>/dev/null
  done
  if [ -n "$hang" ]; then
    cp -r "$dir/out" "$logs/arrived" 2>/dev/null
    [ -d "$dir/cache" ] && cp -r "$dir/cache" "$logs/arrived-cache" 2>/dev/null
    stop_case
    finish "$number" "$seed" hang "$hang" "$started"
    return
  fi
  # Ours have ended; the others get a little while to end by themselves
  # (rz closes each file before the sender ends; sz may wait for a reply
  # that never comes).
  local grace=$((SECONDS + 15))
  while [ "$SECONDS" -lt "$grace" ]; do
    alive=0
    for pid in "${others[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" -eq 1 ] || break
    sleep 0.2 &
    wait $! 2>/dev/null
  done
  local codes=() rc
  for pid in "${ours[@]}"; do
    rc=0; wait "$pid" || rc=$?
    codes+=("$rc")
  done
  stop_case
  judge "$number" "$seed" "$started" "${codes[@]}"
}

# judge NUMBER SEED STARTED CODE...: the exit codes of our ends, in the
# order they were started (receiver first).
judge() {
  local number=$1 seed=$2 started=$3
  shift 3
  local codes=("$@") errs=() patterns=()
  case $kind in
    sz-ours) errs=(rx.err); patterns=('Zmodem download error \(-?[0-9]+\)') ;;
    ours-rz) errs=(tx.err); patterns=('Zmodem send error \(-?[0-9]+\)') ;;
    ours-ours) errs=(rx.err tx.err); patterns=('Zmodem download error \(-?[0-9]+\)' 'Zmodem send error \(-?[0-9]+\)') ;;
    # A download's failure is its last line: "CAPTION: TEXT".
    *) errs=(dl.err); patterns=('^[^:]+: .+') ;;
  esac
  local claims=0 failed_ok=0 silent= i last
  for ((i = 0; i < ${#codes[@]}; i++)); do
    if [ "${codes[$i]}" -eq 0 ]; then
      claims=$((claims + 1))
    elif [ "${codes[$i]}" -eq 1 ]; then
      last=$(tail -n 1 "$dir/logs/${errs[$i]}" 2>/dev/null)
      if [ "${errs[$i]}" = dl.err ]; then
        # A download: the failure's message is the last line it wrote.
        if [[ $last =~ ${patterns[$i]} ]]; then failed_ok=1; else silent="${errs[$i]%.err} exited 1 without a message"; fi
      elif grep -Eq "${patterns[$i]}" "$dir/logs/${errs[$i]}"; then
        failed_ok=1
      else
        silent="${errs[$i]%.err} exited 1 without \"Zmodem ... error (N)\""
      fi
    else
      silent="${errs[$i]%.err} exited ${codes[$i]}"
    fi
  done
  if [ -n "$silent" ]; then finish "$number" "$seed" silent "$silent" "$started"; return; fi
  if [ "$claims" -eq 0 ]; then finish "$number" "$seed" failed "$(message_of)" "$started"; return; fi

  # Someone claims success: what arrived must be exactly what was sent.
  local differs
  differs=$(compare)
  if [ -n "$differs" ]; then
    cp -r "$dir/out" "$dir/logs/arrived" 2>/dev/null
    [ -d "$dir/cache" ] && cp -r "$dir/cache" "$dir/logs/arrived-cache" 2>/dev/null
    [ -d "$dir/reports" ] && cp -r "$dir/reports" "$dir/logs/arrived-reports" 2>/dev/null
    finish "$number" "$seed" false "$differs" "$started"
  elif [ "$failed_ok" -eq 1 ]; then
    # One end failed with its message, the other claims success over
    # whole files (a last acknowledgement lost).
    finish "$number" "$seed" failed "$(message_of) (files complete)" "$started"
  else
    finish "$number" "$seed" identical "" "$started"
  fi
}

message_of() {
  local f mine=()
  case $kind in
    sz-ours) mine=(rx.err) ;;
    ours-rz) mine=(tx.err) ;;
    ours-ours) mine=(rx.err tx.err) ;;
    *) mine=(dl.err) ;;
  esac
  for f in "${mine[@]}"; do
    f=$dir/logs/$f
    [ -s "$f" ] && grep -Eo 'Zmodem (download|send) error \(-?[0-9]+\)|^[A-Z][^:]*: .*' "$f" | tail -n 1 | cut -c1-120
  done | paste -sd ';' -
}

# compare: prints what differs, nothing when all is as sent.
compare() {
  local f served got
  if [ "$damage" -eq 1 ]; then
    for f in "$dir"/out/* "$dir"/cache/kestrova/download/*; do
      [ -f "$f" ] || continue
      # The first byte with its lowest bit flipped; an empty file gets one.
      perl -e 'open(my $f, "+<:raw", $ARGV[0]) or die; my $c = "";
               read($f, $c, 1); seek($f, 0, 0); print $f (length $c ? chr(ord($c) ^ 1) : "x");' "$f"
    done
  fi
  case $kind in
    sz-ours | ours-rz | ours-ours)
      for f in "${names[@]}"; do
        cmp -s "$dir/send/$f" "$dir/out/$f" || echo "$f missing or different"
      done
      local extra
      extra=$(cd "$dir/out" && ls -A | grep -vxF -f <(printf '%s\n' "${names[@]}"))
      [ -z "$extra" ] || echo "unexpected files: $extra"
      ;;
    quarn | quarn-verify | quillet)
      local downloaded=$dir/cache/kestrova/download
      for served in "$pool_dir/$pool"/*; do
        f=$(basename "$served")
        cmp -s "$served" "$downloaded/$f" || echo "$f missing or different"
      done
      # The reports must be those the extraction makes of the served files.
      local want=$dir/want
      local first=data.qn
      [ "$kind" = quillet ] && first=Report.dat
      (export XDG_CACHE_HOME=$dir/want-cache
       "$cli" extract --report-folder "$want" --folder got "$pool_dir/$pool/$first" > /dev/null 2>&1)
      got=$dir/reports/got
      if ! diff -q <(cd "$want/got" 2>/dev/null && ls) <(cd "$got" 2>/dev/null && ls) > /dev/null; then
        echo "other report names"
      else
        for f in "$want/got"/*; do
          [ -e "$f" ] || continue
          cmp -s "$f" "$got/$(basename "$f")" || { echo "report $(basename "$f") differs"; break; }
        done
      fi
      ;;
  esac | paste -sd ';' -
}

# finish NUMBER SEED OUTCOME DETAIL STARTED
finish() {
  local number=$1 seed=$2 outcome=$3 detail=$4 started=$5
  local seconds=$((SECONDS - started))
  local line
  line=$(printf '%s\t%s\t%s\t%s\t%s\t%s\t%s' "$number" "$seed" "$kind" "$outcome" "$seconds" "$(describe)" "$detail")
  if [ "$outcome" != identical ]; then
    local keep=$results/case-$seed-$kind
    rm -rf "$keep"
    mkdir -p "$keep"
    {
      echo "seed $seed, case $number: $(describe)"
      echo "outcome: $outcome ${detail:+($detail)} after $seconds s"
      echo "again: bash bench/soak.sh --only $seed${extra:+ --line-extra \"$extra\"} $build"
    } > "$keep/README"
    local f
    for f in "$dir"/logs/*; do
      [ -e "$f" ] || continue
      case $f in
        *.trace) gzip -c "$f" > "$keep/$(basename "$f").gz" ;;
        *) cp -r "$f" "$keep/" ;;
      esac
    done
  fi
  echo "$line" >> "$results/cases.tsv"
  printf 'case %-4s seed %-10s %-12s %-9s %4s s  %s%s\n' "$number" "$seed" "$kind" "$outcome" "$seconds" \
    "$(describe | cut -d'|' -f2 | sed 's/^ line-sim //')" "${detail:+  [$detail]}"
  rm -rf "$dir"
}

# ---------------------------------------------------------------- the run
echo "soak: base seed $base, results in $results"
echo "      (a case again: bash bench/soak.sh --only SEED $build)"
launch() {
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n 2>/dev/null || true; done
  (run_case "$1" "$2") &
  running+=($!)
}
number_of=0
if [ "${#only[@]}" -gt 0 ]; then
  for seed in "${only[@]}"; do number_of=$((number_of + 1)); launch "$number_of" "$seed"; done
elif [ -n "$minutes" ]; then
  until_s=$((SECONDS + minutes * 60))
  while [ "$SECONDS" -lt "$until_s" ]; do
    number_of=$((number_of + 1))
    launch "$number_of" "$((base + number_of - 1))"
    # Wait for a free slot before looking at the clock again.
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ] && [ "$SECONDS" -lt "$until_s" ]; do wait -n 2>/dev/null || true; done
  done
else
  for ((number_of = 1; number_of <= cases; number_of++)); do launch "$number_of" "$((base + number_of - 1))"; done
  number_of=$cases
fi
wait
running=()

echo
status=0
tally "$results/cases.tsv" > "$results/tally.txt" || status=1
cat "$results/tally.txt"
echo "cases that did not end identical are kept in $results/case-SEED-KIND/"
exit "$status"
