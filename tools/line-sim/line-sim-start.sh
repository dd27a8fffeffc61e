# Sourced by the scripts that put the line simulator between two programs.
#
#   line_start LINESIM DIR [OPTIONS...]
# starts LINESIM with OPTIONS in the background, its output in DIR/ends and
# its errors (and its summary at exit) in DIR/sim.err, and sets line_pid,
# a (end A) and b (end B). Answers 1 when the ends were not named within
# five seconds.
#   line_stop
# stops it and waits for it.

line_start() {
  local linesim=$1 dir=$2
  shift 2
  "$linesim" "$@" > "$dir/ends" 2> "$dir/sim.err" &
  line_pid=$!
  local _
  for _ in $(seq 50); do grep -q '^B ' "$dir/ends" 2>/dev/null && break; sleep 0.1; done
  a=$(awk '/^A /{print $2}' "$dir/ends")
  b=$(awk '/^B /{print $2}' "$dir/ends")
  [ -n "$a" ] && [ -n "$b" ]
}

line_stop() {
  if [ -n "${line_pid:-}" ]; then
    kill "$line_pid" 2>/dev/null || true
    wait "$line_pid" 2>/dev/null || true
  fi
  line_pid=
}
