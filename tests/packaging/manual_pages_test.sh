#!/usr/bin/env bash
# Holds each program's manual page to the program: the options its --help lists and the options
# the page's OPTIONS section describes are the same set, short and long names alike.
# "--help-all" is left out on both sides: Qt's help option lists it, but neither program answers it.
# Usage: manual_pages_test.sh PROGRAM PAGE.gz [PROGRAM PAGE.gz ...]
set -euo pipefail
fail=0
[ $# -gt 0 ] && [ $(($# % 2)) -eq 0 ] || { echo "FAIL: give programs and their pages in pairs" >&2; exit 1; }

while [ $# -gt 0 ]; do
  program=$1 page=$2
  shift 2
  name=$(basename "$program")
  help=$(QT_QPA_PLATFORM=offscreen timeout 60 "$program" --help) || {
    echo "FAIL: $name --help exited with $?" >&2; fail=1; continue; }
  # Option lines of QCommandLineParser's help: "  -o, --output <file>  …" or "  --save  …".
  from_help=$(sed -n '/^Options:$/,/^$/p' <<<"$help" |
    grep -oE '^  (-[[:alnum:]], )?--[[:alnum:]-]+' | grep -oE -- '--?[[:alnum:]-]+' |
    grep -vx -- '--help-all' | sort -u)
  # Option names set in bold in the page's OPTIONS section (.B, .BR, .BI lines), written \-x and
  # \-\-name in troff.
  from_page=$(gzip -dc "$page" | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | grep -E '^\.B[IR]? ' |
    grep -oE ' (\\-){1,2}[[:alnum:]][[:alnum:]\\-]*' | sed 's/^ //; s/\\-/-/g' |
    grep -vx -- '--help-all' | sort -u)
  [ -n "$from_help" ] || { echo "FAIL: no options found in $name --help" >&2; fail=1; continue; }
  if [ "$from_help" != "$from_page" ]; then
    echo "FAIL: $name: options of --help and of $(basename "$page") differ (< only in --help, > only in the page):" >&2
    diff <(echo "$from_help") <(echo "$from_page") | grep '^[<>]' >&2 || true
    fail=1
  else
    echo "$name: the page describes the $(wc -l <<<"$from_help") options of --help"
  fi
done
exit $fail
