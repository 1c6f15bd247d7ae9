#!/usr/bin/env bash
# Runs the end-to-end suite against touchlog.exe under Wine, and then the cases that only Windows
# has; or only the test scripts named. Usage: wine_e2e.sh TOUCHLOG.EXE [SCRIPT...]
set -u
exe=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine.sh"
work=$(mktemp -d)
trap '"$wineserver" -k 2>/dev/null; rm -rf "$work"' EXIT
export WINEDEBUG=-all WINEPREFIX=$work/prefix
# The program as the tests call it: a command that runs the .exe.
printf '#!/bin/sh\nexec %q %q "$@"\n' "$wine" "$exe" >"$work/touchlog"
chmod +x "$work/touchlog"
# Small Windows programs that play the board and its neighbours (one that holds the log open, one
# that appends as the copy completes, a pipe server), each run through a command of its name.
mkdir "$work/tools"
for source in "$here"/*.c; do
    name=$(basename "$source" .c)
    if x86_64-w64-mingw32-gcc -O2 -o "$work/tools/$name.exe" "$source" 2>/dev/null; then
        printf '#!/bin/sh\nexec %q %q "$@"\n' "$wine" "$work/tools/$name.exe" >"$work/tools/$name"
        chmod +x "$work/tools/$name"
    fi
done
export TOUCHLOG_WINDOWS_TOOLS=$work/tools
# For the tests that type a command line at cmd.exe.
export TOUCHLOG_WINE=$wine TOUCHLOG_EXE=$exe
[ -x "$work/tools/hold_open" ] && export TOUCHLOG_HOLD_OPEN=$work/tools/hold_open
"$wine" wineboot -i >/dev/null 2>&1   # the first start makes the prefix, which takes a while
"$wineserver" -p 2>/dev/null           # and one server for all the runs

failed=0
[ $# -gt 0 ] || set -- "$here"/../e2e/*_test.sh "$here"/*_test.sh
for script in "$@"; do
    name=$(basename "$script" .sh)
    TOUCHLOG_TARGET=windows bash "$script" "$work/touchlog" >"$work/$name.out" 2>&1
    status=$?
    if [ $status -eq 0 ] || [ $status -eq 77 ]; then result=passed; else result=FAILED; failed=$((failed + 1)); fi
    printf '%-20s %s: %s\n' "$name" "$result" "$(tail -n 1 "$work/$name.out")"
    [ $result == FAILED ] && grep -E '^(FAIL|SKIPPED)' "$work/$name.out" | head -n 40
    grep -E '^(SKIPPED|MEASURED)' "$work/$name.out" | sed 's/^/    /'
done
[ $failed -eq 0 ]
