#!/bin/sh
# Refreshes vestrel_en.ts from the program's sources: new texts come in as unfinished (to be
# translated in Qt Linguist or by hand), texts no longer in the sources are dropped. The build never
# runs this; it only compiles the checked-in vestrel_en.ts into the embedded .qm.
#
#   translations/update.sh [ts-file]   (from anywhere; LUPDATE=/path/to/lupdate to use another one)
#
# The ts-file defaults to translations/vestrel_en.ts; the tests refresh a copy of it to find texts
# the checked-in file lacks. Afterwards translate every entry marked type="unfinished" (Qt
# Linguist, or by hand in the XML); the test test_language lists any left.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
lupdate=${LUPDATE:-}
if [ -z "$lupdate" ]; then
  for candidate in /usr/lib/qt6/bin/lupdate "$(command -v lupdate6 || true)" "$(command -v lupdate || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then lupdate=$candidate; break; fi
  done
fi
if [ -z "$lupdate" ]; then
  echo "lupdate not found: install qt6-l10n-tools or set LUPDATE" >&2
  exit 1
fi
ts=${1:-$here/vestrel_en.ts}
case $ts in /*) ;; *) ts=$(pwd)/$ts ;; esac
cd "$root"
# Only folders that exist are scanned, so that a room not written yet does not stop the refresh.
folders=
for folder in ui platform standards records record certificates report stationui app verification translations; do
  [ -d "$folder" ] && folders="$folders $folder"
done
# shellcheck disable=SC2086
exec "$lupdate" -I "$root" -no-obsolete -locations relative -source-language zh_CN -target-language en \
  -extensions ui,cpp,h $folders -ts "$ts"
