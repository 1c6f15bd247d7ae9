#!/usr/bin/env bash
# Runs one Windows program under Wine, in a Wine prefix of its own that goes when it ends, and
# passes on its exit status: the emulator through which CTest runs the tests of a Windows build.
# Usage: wine_run.sh PROGRAM.EXE [ARGUMENT...]
set -u
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ ! -x "$wine" ]; then
    echo "SKIPPED: wine64 is not installed (apt-get install wine64)"
    exit 77
fi
wineserver=$(command -v wineserver || echo "$(dirname "$(realpath "$wine")")/wineserver64")
prefix=$(mktemp -d)
trap 'WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null; rm -rf "$prefix"' EXIT
export WINEDEBUG=-all WINEPREFIX=$prefix
"$wine" "$@"
