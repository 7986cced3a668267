#!/usr/bin/env bash
# kavrel's command line without a window: help, version, wrong usage, and
# no display to open.
#
#   main_window/kavrel_command_line_test.sh KAVREL
set -uo pipefail
kavrel=$(realpath "$1")
failures=0

# check NAME EXPECTED_STATUS STDERR_PATTERN PLATFORM -- ARGS...
# (PLATFORM: Qt's platform plugin, or "none" for no display at all)
check() {
  local name=$1 status=$2 err=$3 platform=$4
  shift 5
  local actual_status
  if [ "$platform" = none ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$kavrel" "$@" \
      >/dev/null 2>"$work/err"
  else
    QT_QPA_PLATFORM=$platform "$kavrel" "$@" >/dev/null 2>"$work/err"
  fi
  actual_status=$?
  if [ "$actual_status" != "$status" ] ||
     { [ -n "$err" ] && ! grep -q -E -- "$err" "$work/err"; }; then
    echo "FAIL: $name: status $actual_status (want $status), stderr: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check "help" 0 '' none -- --help
check "version" 0 '' none -- --version
# --reopen says what it does: the most recent database that still exists.
"$kavrel" --help 2>&1 | tr -s ' \n' ' ' | grep -q 'most recent of the databases opened last that still exists' ||
  { echo "FAIL: --help does not say what --reopen opens"; failures=$((failures + 1)); }
check "two databases" 2 'one database at a time' offscreen -- a.db b.db
check "no display" 1 '^kavrel: no display could be opened' none -- "$work/none.db"
# One line, and no core dump's abort.
[ "$(wc -l <"$work/err")" = 1 ] ||
  { echo "FAIL: no display: $(cat "$work/err")"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "PASS: kavrel's command line" || exit 1
