#!/usr/bin/env bash
# Builds the Debian package with cpack into a temporary folder and checks
# it as apt and Debian's archive would: its name, its control fields (the
# dependencies computed from the programs plus those they run or load),
# its contents (the files of installed-files.txt under /usr, owned by root,
# with their modes), its changelog's version, and lintian's verdict: any
# error fails; the warnings left are printed.
#   debian_package.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
source_dir=$1 build=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  exit 1
}
arch=$(dpkg --print-architecture)
deb="$out/kestrova_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "FAIL: cpack made no $(basename "$deb"): $(ls "$out")" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrova ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
for name in Maintainer Section Priority Description; do
  [ -n "$(field "$name")" ] || fail "no $name field"
done
# Depends: what the programs run or load without linking it, and the
# libraries dpkg-shlibdeps found in them (a package name each, whatever
# the version it asks for).
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for package in fonts-liberation xdg-utils qt6-qpa-plugins libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
  libqt6network6 libsqlite3-0 libpq5 libssl3 libc6 libstdc++6; do
  grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done

# Contents: the installed files under /usr, nothing else; root owns all.
expected=$(grep -v '^#' "$here/installed-files.txt" | sed 's|^|./usr/|' | sort)
listing=$(dpkg-deb -c "$deb")
actual=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
if [ "$expected" != "$actual" ]; then
  fail "package files differ from installed-files.txt (< expected, > packaged):"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi
while read -r perms owner _ _ _ path; do
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
  case "$perms:$path" in
    d*:*) want=drwxr-xr-x ;;
    *:./usr/bin/*) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [ "$perms" = "$want" ] || fail "$path has $perms, not $want"
done <<<"$listing"

# The changelog's newest entry is this version (lintian compares them too,
# but only as a warning).
dpkg-deb -x "$deb" "$out/root"
top=$(zcat "$out/root/usr/share/doc/kestrova/changelog.gz" | head -n 1)
[[ "$top" == "kestrova ($version) "* ]] || fail "the changelog's newest entry is not $version: $top"
# Programs in a package are stripped.
file "$out"/root/usr/bin/* | grep -v ', stripped' | grep . >&2 && fail "unstripped programs in the package"

# lintian: errors fail; warnings are shown for the record.
lintian_status=0
lintian --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>"$out/lintian.err" || lintian_status=$?
grep -v 'running with root privileges' "$out/lintian.err" >&2 || true
if [ "$lintian_status" -ne 0 ] && ! grep -q '^E:' "$out/lintian.txt"; then
  fail "lintian did not check the package (exit status $lintian_status)"
elif grep -q '^E:' "$out/lintian.txt"; then
  fail "lintian reports errors:"
  grep '^E:' "$out/lintian.txt" >&2
fi
grep '^W:' "$out/lintian.txt" || true

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "package: $(basename "$deb"), $(wc -l <<<"$actual") files, lintian: $(grep -c '^W:' "$out/lintian.txt" || true) warning(s), no error"
