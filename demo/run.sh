#!/usr/bin/env bash
# Runs touchlog on a copy of the demo board, with its uploads dated in the past, and shows the
# log and the dates of the files before and after the run. The bundled board stays as it is.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
touchlog=$(realpath "${1:-$here/../build/touchlog}")
board=$(mktemp -d)
cp -R "$here/bbs/." "$board/"
touch -d '1993-06-01 12:00' "$board"/FILES/*
cd "$board"

show() {
    printf '\n== %s\n' "$1"
    ls -l --time-style='+%Y-%m-%d %H:%M' FILES | tail -n +2
    printf -- '-- OPUS.LOG (%s bytes)\n' "$(stat -c %s OPUS.LOG)"
    tr -d '\r' <OPUS.LOG | tr '\032' '\n'
}

show "before the run"
status=0
"$touchlog" OPUS.LOG || status=$?
printf '\n== touchlog OPUS.LOG exited with status %s\n' "$status"
show "after the run"
printf '\nThe demo board is left in %s\n' "$board"
