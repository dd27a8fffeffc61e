#!/usr/bin/env bash
# The layering check must fail on each kind of break and pass on the real
# tree; a checker that always passes would hide every shortcut.
set -euo pipefail
script=$1
repo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expect STATUS FILE CONTENT: a tree holding one file, checked.
expect() {
  local want=$1 file=$2 content=$3
  rm -rf "$work/src" && mkdir -p "$work/src/$(dirname "$file")"
  printf '%s\n' "$content" >"$work/src/$file"
  local got=0
  bash "$script" "$work" >"$work/out" 2>&1 || got=$?
  if [[ $got != "$want" ]]; then
    echo "FAIL: $file with '$content' gave status $got, expected $want:"
    cat "$work/out"
    exit 1
  fi
}

expect 1 report/A.h '#include "view/ReportPage.h"'           # a layer above
expect 1 comlink/B.cpp '#include "extract/ReadOnlyFile.h"'  # beside, not below
expect 1 platform/C.h '#include "platform/qt/QtProfile.h"'  # into the Qt part
expect 1 view/D.cpp '#include <QString>'
expect 1 register/E.cpp '#  include <qglobal.h>'
expect 1 app/F.cpp '#include "cli/Cli.h"'
expect 1 newlayer/G.cpp '#include "report/X.h"'              # a folder nobody placed
expect 0 download/H.cpp '#include "zmodem/ZmodemTransfer.h"'
expect 0 app/I.cpp '#include <QWidget>'
expect 0 platform/qt/J.cpp '#include "platform/Profile.h"'
expect 0 report/K.cpp '#include <queue>'
expect 0 view/L.cpp '#include "KestrovaVersion.h"'

bash "$script" "$repo"
