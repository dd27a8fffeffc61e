#!/usr/bin/env bash
# Each manual page documents exactly the long options its program's --help
# prints: an option added to a program and not to its page fails, and so
# does one the page still lists after the program dropped it (in its
# SYNOPSIS and OPTIONS). Only the
# `--option` words count, wherever they stand, so the layout of --help may
# change freely. For kestrova-cli, a command's own --help (when it has one)
# counts as well.
#   man_options.sh MAN_SOURCE_DIR PAGE=PROGRAM...
set -euo pipefail
man_dir=$1
shift
failures=0

# The long options named in a text: "--" and a word, not inside a longer
# word ("a--b" is none), without trailing hyphens.
long_options() {
  grep -oE '(^|[^A-Za-z0-9-])--[a-z][a-z0-9-]*' | sed -E 's/^[^-]*//; s/-+$//' | sort -u
}

# The page's SYNOPSIS and OPTIONS sections: the examples may show other
# programs' options.
option_sections() {
  awk '/^# / { keep = ($0 == "# SYNOPSIS" || $0 == "# OPTIONS") } keep' "$1"
}

# Everything the program's --help says, run without a display and with its
# settings in a folder of its own.
help_text() {
  local program=$1
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$scratch" XDG_DATA_HOME="$scratch" "$program" --help
  if [ "$(basename "$program")" = kestrova-cli ]; then
    # The commands its usage names, one or two words after the program's.
    local command
    while read -r command; do
      # shellcheck disable=SC2086
      env -u DISPLAY XDG_CONFIG_HOME="$scratch" XDG_DATA_HOME="$scratch" "$program" $command --help 2>/dev/null || true
    done < <("$program" --help | sed -nE 's/^ *kestrova-cli ([a-z]+( [a-z]+)?).*/\1/p' | sed -E 's/ (--|[A-Z]).*//' | sort -u)
  fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for pair in "$@"; do
  page=${pair%%=*} program=${pair#*=}
  source="$man_dir/$page.1.scd"
  documented=$(option_sections "$source" | long_options)
  if ! help=$(help_text "$program"); then
    echo "FAIL: $page: $program --help failed" >&2
    failures=$((failures + 1))
    continue
  fi
  printed=$(long_options <<<"$help")
  if [ -z "$printed" ]; then
    echo "FAIL: $page: $program --help names no long option" >&2
    failures=$((failures + 1))
    continue
  fi
  missing=$(comm -13 <(echo "$documented") <(echo "$printed"))
  stale=$(comm -23 <(echo "$documented") <(echo "$printed"))
  if [ -n "$missing" ] || [ -n "$stale" ]; then
    echo "FAIL: $page(1) and $(basename "$program") --help disagree" >&2
    [ -z "$missing" ] || echo "  in --help, not in docs/man/$page.1.scd: $(echo $missing)" >&2
    [ -z "$stale" ] || echo "  in docs/man/$page.1.scd, not in --help: $(echo $stale)" >&2
    failures=$((failures + 1))
  else
    echo "$page(1): $(wc -l <<<"$printed") long options, as --help prints them"
  fi
done
[ "$failures" -eq 0 ]
