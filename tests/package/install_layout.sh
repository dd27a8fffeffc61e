#!/usr/bin/env bash
# Installs the build into a staging root (DESTDIR) under an odd prefix and
# checks what lands there: exactly the files of installed-files.txt with
# their modes, icons of the size their folder says, manual pages gzipped
# without a name or time stamp, a desktop entry and a MIME type that the
# freedesktop tools accept and that name each other, and programs that run
# from there.
#   install_layout.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
source_dir=$1 build=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/kestrova-test
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
root="$stage$prefix"

# The file list, written by hand: a file missing or one too many fails.
expected=$(grep -v '^#' "$here/installed-files.txt" | sort)
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [ "$expected" != "$actual" ]; then
  fail "installed files differ from installed-files.txt (< expected, > installed):"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi
if [ -n "$(find "$stage" -mindepth 1 -not -path "$stage/opt*")" ]; then
  fail "files installed outside the prefix: $(find "$stage" -mindepth 1 -not -path "$stage/opt*" | head -3)"
fi

# Modes: whatever the umask of the one who built it.
while read -r path; do
  mode=$(stat -c %a "$root/$path")
  case "$path" in
    bin/*) want=755 ;;
    *) want=644 ;;
  esac
  [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
done < <(echo "$actual")
while read -r dir; do
  mode=$(stat -c %a "$dir")
  [ "$mode" = 755 ] || fail "folder ${dir#"$stage"} has mode $mode, not 755"
done < <(find "$root" -type d)

# Icons: a PNG of the size its folder names, and the SVG they come from.
for png in "$root"/share/icons/hicolor/*x*/apps/kestrova.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  want="PNG image data, ${size/x/ x }"
  file -b "$png" | grep -q "^$want," || fail "${png#"$root"/}: $(file -b "$png"), not $want"
done
xmllint --noout "$root/share/icons/hicolor/scalable/apps/kestrova.svg" || fail "the SVG icon is not well-formed"

# Manual pages: gzip without the name and time stamp (Debian's -9n: the
# header's MTIME field, bytes 4 to 7, is zero and the FNAME flag is clear),
# and roff that man renders without a warning.
for page in "$root"/share/man/man1/*.1.gz; do
  name=$(basename "$page")
  gzip -t "$page" || fail "$name is not a valid gzip file"
  header=$(od -An -tx1 -N8 "$page" | tr -d ' \n')
  flags=$((16#${header:6:2}))
  [ "${header:8:8}" = 00000000 ] || fail "$name carries a time stamp (gzip -n)"
  [ $((flags & 8)) -eq 0 ] || fail "$name carries a file name (gzip -n)"
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$name: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "Kestrova $version" ||
    fail "$name does not name version $version"
done

# The desktop entry and the MIME type: valid, and pointing at each other,
# at the icon and at a program that is installed.
desktop="$root/share/applications/kestrova.desktop"
mime="$root/share/mime/packages/kestrova-wdx.xml"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects kestrova.desktop"
schema=""
for candidate in /usr/share/shared-mime-info/shared-mime-info.xsd /usr/share/xml/shared-mime-info/shared-mime-info.xsd; do
  [ -f "$candidate" ] && schema=$candidate && break
done
if [ -n "$schema" ]; then
  xmllint --noout --schema "$schema" "$mime" || fail "kestrova-wdx.xml does not follow $schema"
else
  xmllint --noout "$mime" || fail "kestrova-wdx.xml is not well-formed"
fi
# update-mime-database reads the file as the desktops will; the type it
# builds must take *.wdx.
mimedb="$stage/xdg/mime"
mkdir -p "$mimedb/packages"
cp "$mime" "$mimedb/packages/"
XDG_DATA_DIRS="$stage/xdg" XDG_DATA_HOME="$stage/xdg" update-mime-database "$mimedb" 2>"$stage/mime.err" || fail "update-mime-database: $(cat "$stage/mime.err")"
[ ! -s "$stage/mime.err" ] || fail "update-mime-database: $(cat "$stage/mime.err")"
grep -qx 'application/x-kestrova-joint-report:\*\.wdx' <(cut -d: -f2- "$mimedb/globs2") ||
  fail "the MIME database made from kestrova-wdx.xml does not map *.wdx to application/x-kestrova-joint-report"
grep -qx 'MimeType=application/x-kestrova-joint-report;' "$desktop" || fail "the desktop entry does not take the report type"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon $icon is not installed"
grep -q "<icon name=\"$icon\"/>" "$mime" || fail "the MIME type's icon is not $icon"
while read -r program; do
  [ -x "$root/bin/$program" ] || fail "the desktop entry runs $program, which is not installed"
done < <(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" | sort -u)

# The installed programs run from there (no path into the build tree), and
# say the project's version; the desktop program without a display.
[ "$("$root/bin/kestrova-cli" --version)" = "kestrova-cli $version" ] || fail "installed kestrova-cli --version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/kestrova" --version)" = "kestrova $version" ] ||
  fail "installed kestrova --version"
for tool in line-sim quarn-sim quillet-sim; do
  "$root/bin/$tool" --help >/dev/null || fail "installed $tool --help"
done
if readelf -d "$root"/bin/* 2>/dev/null | grep -qE 'RPATH|RUNPATH'; then
  fail "an installed program keeps a run path into the build tree"
fi

# The help the installed desktop program shows is the installed page.
cmp -s "$source_dir/src/app/resources/help/index.html" "$root/share/kestrova/help/index.html" ||
  fail "the installed help is not the program's help page"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "install layout: $(echo "$actual" | wc -l) files checked"
