#!/usr/bin/env bash
# Builds the Debian package from a build folder with cpack, installs it on this machine with apt,
# runs the installed program, checks where its files landed, and removes the package again — also
# when a check fails. Needs root; exits 77 (skipped) otherwise, and when a Vestrel installed by
# someone else is on the machine, which this test leaves alone.
# Usage: deb_install_test.sh BUILD_DIR VERSION WITH_CLI(0|1)
set -euo pipefail
build=$1 version=$2 with_cli=$3
id=org.vestrel.Vestrel
files=(/usr/bin/Vestrel /usr/share/applications/$id.desktop
       /usr/share/icons/hicolor/scalable/apps/$id.svg /usr/share/metainfo/$id.metainfo.xml
       /usr/share/man/man1/Vestrel.1.gz /usr/share/doc/vestrel/copyright
       /usr/bin/vestrel-sim /usr/share/man/man1/vestrel-sim.1.gz)
[ "$with_cli" = 1 ] && files+=(/usr/bin/vestrel-cli /usr/share/man/man1/vestrel-cli.1.gz)

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installing the package with apt-get needs root"
command -v apt-get >/dev/null && command -v dpkg-shlibdeps >/dev/null ||
  skip "apt-get and dpkg-shlibdeps (package dpkg-dev) are needed"

# One package test at a time on this machine, whichever build folder it runs from.
exec 9>/tmp/vestrel-deb-install-test.lock
flock -w 600 9 || fail "another package test held the lock for 10 minutes"

package_present() {
  dpkg-query -W -f='${Status}' vestrel 2>/dev/null | grep -qv "not-installed"
}
package_present && skip "a vestrel package is already installed here; not touching it"
for f in "${files[@]}"; do
  [ -e "$f" ] && skip "$f already exists and is not from this test; not touching it"
done

work=$(mktemp -d)
ours=0
cleanup() {
  if [ "$ours" = 1 ] && package_present; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q vestrel >/dev/null || dpkg -r vestrel
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/vestrel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single vestrel_*.deb: ${debs[*]}"
deb=${debs[0]}

# What dpkg-shlibdeps found and what Qt loads at run time, both in Depends.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for d in libqt6widgets6 libqt6svg6 libqt6sql6-sqlite libqt6sql6-psql qt6-qpa-plugins qt6-translations-l10n \
  fonts-noto-cjk fonts-dejavu-core; do
  grep -qE "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d"
done
# The package's version is the program's, with the Debian revision after a hyphen.
package_version=$(dpkg-deb -f "$deb" Version)
[[ $package_version =~ ^"$version"-[^-]+$ ]] || fail "package version $package_version is not $version-REVISION"

ours=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 "$deb" ||
  fail "apt-get install of $(basename "$deb") failed"

for f in "${files[@]}"; do
  [ -e "$f" ] || fail "$f not installed"
done
out=$(QT_QPA_PLATFORM=offscreen timeout 60 /usr/bin/Vestrel --version 2>&1) ||
  fail "/usr/bin/Vestrel --version exited with $?: $out"
grep -qF "$version" <<<"$out" || fail "/usr/bin/Vestrel --version printed '$out', not version $version"
echo "/usr/bin/Vestrel --version: $out"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=300 vestrel ||
  fail "apt-get remove vestrel failed"
package_present && fail "vestrel still installed after apt-get remove"
for f in "${files[@]}"; do
  [ -e "$f" ] && fail "$f left behind after apt-get remove"
done
echo "package built, installed, run and removed"
