#!/usr/bin/env bash
# Runs one Windows program under Wine, in a Wine prefix of its own that goes when it ends, and
# passes on its exit status: the emulator through which CTest runs the tests of a Windows build.
# Usage: wine_run.sh PROGRAM.EXE [ARGUMENT...]
set -u
source "$(dirname "$0")/wine.sh"
prefix=$(mktemp -d)
trap 'WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null; rm -rf "$prefix"' EXIT
export WINEDEBUG=-all WINEPREFIX=$prefix
"$wine" "$@"
