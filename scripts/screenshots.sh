#!/usr/bin/env bash
# Screenshots of the desktop program in a real X server (Xvfb), one per
# sample report and one each of the print dialog, print preview and the
# analyzer (over a CUPS scheduler of their own), for looking at a visual
# change by eye:
#   scripts/screenshots.sh [OUT_DIR]      (default: build/screenshots)
# Builds first; installs Xvfb, xwd and netpbm where missing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build"
out=${1:-"$build/screenshots"}
bash "$here/scripts/install-packages.sh" xvfb x11-apps netpbm
bash "$here/scripts/setup.sh" "$build"

work=$(mktemp -d)
trap 'kill "${xvfb:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$out" "$HOME"
"$build/src/cli/kestrova-cli" samples "$work/samples" >/dev/null

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x1100x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1
for report in "$work"/samples/*.wdx ""; do
  name=${report:+$(basename "$report" .wdx)}
  name=${name:-empty}
  "$build/src/app/kestrova" ${report:+"$report"} &
  program=$!
  sleep 2
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out/$name.png"
  kill "$program"
  wait "$program" 2>/dev/null || true
  echo "$out/$name.png"
done
"$build/tests/app/shoot_dialogs" "$out" "$work/samples/qbx-ke.wdx"
