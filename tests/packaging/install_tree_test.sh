#!/usr/bin/env bash
# Installs a build folder into a fresh prefix and checks that a desktop finds the program there:
# the programs in bin/ with their manual pages, the desktop entry, icon and AppStream data under
# share/, the entry's Exec and Icon naming installed files, the newest release in the metainfo
# being the project's version, and the installed program and simulator answering --version.
# Usage: install_tree_test.sh BUILD_DIR VERSION WITH_CLI(0|1)
set -euo pipefail
build=$1 version=$2 with_cli=$3
id=org.vestrel.Vestrel

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

desktop=$prefix/share/applications/$id.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/$id.svg
metainfo=$prefix/share/metainfo/$id.metainfo.xml
for f in "$desktop" "$icon" "$metainfo"; do
  [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
[ -x "$prefix/bin/Vestrel" ] || fail "not installed: bin/Vestrel"
if [ "$with_cli" = 1 ]; then
  [ -x "$prefix/bin/vestrel-cli" ] || fail "not installed: bin/vestrel-cli"
fi
[ -x "$prefix/bin/vestrel-sim" ] || fail "not installed: bin/vestrel-sim"
sim_version=$(timeout 60 "$prefix/bin/vestrel-sim" --version 2>&1) ||
  fail "installed vestrel-sim --version exited with $?: $sim_version"
grep -qF "$version" <<<"$sim_version" || fail "installed vestrel-sim --version printed '$sim_version', not version $version"

# Every installed program has its manual page; the licence is installed beside them.
for program in "$prefix"/bin/*; do
  page=$prefix/share/man/man1/$(basename "$program").1.gz
  [ -f "$page" ] || fail "not installed: ${page#"$prefix"/}, the manual page of bin/$(basename "$program")"
done
[ -f "$prefix/share/doc/vestrel/copyright" ] || fail "not installed: share/doc/vestrel/copyright"

exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$prefix/bin/${exec_line%% *}" ] || fail "desktop entry runs '${exec_line}', which is not installed in bin/"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon_name" = "$id" ] || fail "desktop entry names icon '$icon_name', the installed icon is '$id'"
grep -q "<release version=\"$version\"" "$metainfo" ||
  fail "metainfo has no release entry for version $version"

# The tree as a whole: metainfo valid, its launchable pointing at the installed desktop entry.
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree reported errors"

out=$(QT_QPA_PLATFORM=offscreen timeout 60 "$prefix/bin/Vestrel" --version 2>&1) ||
  fail "installed Vestrel --version exited with $?: $out"
grep -qF "$version" <<<"$out" || fail "installed Vestrel --version printed '$out', not version $version"
echo "installed tree in order; Vestrel --version: $out"
