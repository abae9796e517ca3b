#!/usr/bin/env bash
# Builds the Debian package from a build folder with cpack, under a umask that lets group write
# (so folders made with the builder's umask would show), and holds it to lintian: any error or
# warning fails the test; lintian's whole output, information tags and overrides included, is
# printed. Also checks what lintian does not: the newest entry of the package's changelog is the
# package's version. Needs root like the package install test; exits 77 (skipped) otherwise.
# Usage: lintian_test.sh BUILD_DIR
set -euo pipefail
build=$1

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "the package tests run as root only"
command -v lintian >/dev/null || skip "lintian is not installed"
command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps (package dpkg-dev) is needed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(umask 0002 && cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/vestrel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single vestrel_*.deb: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Overridden tags are shown (O:) with the reason the override gives; with --show-overrides,
# lintian's own --fail-on would count them too, so the E: and W: lines are counted here.
status=0
lintian --display-info --show-overrides --fail-on none "$deb" >"$work/lintian.log" 2>&1 || status=$?
echo "--- lintian:"
cat "$work/lintian.log"
echo "---"
[ "$status" -eq 0 ] || fail "lintian itself failed (exit status $status)"
faults=$(grep -cE '^[EW]: ' "$work/lintian.log" || true)
[ "$faults" -eq 0 ] || fail "lintian reported $faults errors and warnings (E:, W: above)"

version=$(dpkg-deb -f "$deb" Version)
mkdir "$work/tree"
dpkg-deb -x "$deb" "$work/tree"
newest=$(gzip -dc "$work/tree/usr/share/doc/vestrel/changelog.Debian.gz" | head -n 1)
[[ $newest == "vestrel ($version) "* ]] ||
  fail "the changelog's newest entry '$newest' is not for the package's version $version"
echo "lintian found no error and no warning in vestrel $version"
