#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own, or
# when Qt is included outside the three folders that may use it. The core
# stays testable without a display only as long as nobody notices a
# shortcut, so the rule is checked rather than remembered.
#
#   scripts/check-layers.sh [ROOT]     (ROOT defaults to the repository)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# What each folder may include besides itself and the standard library
# (KestrovaVersion.h at the top of src/ is open to everyone).
declare -A allowed=(
  [platform]=""
  [platform/qt]="platform"
  [report]="platform"
  [view]="platform report"
  [register]="platform report check"
  [check]="platform report"
  [extract]="platform report"
  [comlink]="platform"
  [zmodem]="platform comlink"
  [download]="platform report extract comlink zmodem"
  [app]="platform platform/qt report view register check extract download comlink zmodem"
  [cli]="platform platform/qt report view register check extract download comlink zmodem"
)
qt_allowed=" platform/qt app cli "

# The folder a project include names: "platform/qt/X.h" is platform/qt,
# "report/X.h" is report.
layer_of_include() {
  case $1 in
    platform/qt/*) echo platform/qt ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

failures=0
while IFS= read -r -d '' file; do
  rel=${file#src/}
  case $rel in
    platform/qt/*) layer=platform/qt ;;
    */*) layer=${rel%%/*} ;;
    *) continue ;;  # files at the top of src/
  esac
  if [[ -z ${allowed[$layer]+set} ]]; then
    echo "$file: folder src/$layer has no place in the layer table (scripts/check-layers.sh)"
    failures=$((failures + 1))
    continue
  fi
  lineno=0
  while IFS= read -r line; do
    lineno=$((lineno + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+) ]] || continue
    quote=${BASH_REMATCH[1]}
    header=${BASH_REMATCH[2]}
    if [[ $quote == '<' ]]; then
      if [[ $header =~ ^Q[A-Za-z] || $header =~ ^q[a-z0-9_]+\.h$ ]] && [[ $qt_allowed != *" $layer "* ]]; then
        echo "$file:$lineno: Qt header <$header> outside src/platform/qt, src/app and src/cli"
        failures=$((failures + 1))
      fi
      continue
    fi
    target=$(layer_of_include "$header")
    [[ -z $target || $target == "$layer" ]] && continue
    if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
      echo "$file:$lineno: src/$layer may not include \"$header\" (a layer above it or beside it)"
      failures=$((failures + 1))
    fi
  done <"$file"
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if ((failures > 0)); then
  echo "layering: $failures include(s) break the layer order"
  exit 1
fi
echo "layering: every include keeps the layer order"
