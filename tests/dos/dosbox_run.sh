#!/usr/bin/env bash
# dosbox_run.sh PROGRAM [ARGUMENT...]
# Runs one DOS program in headless DOSBox, in a scratch folder as drive C: holding only a copy of
# it, with the arguments as its command tail; gives back its standard output as this script's
# output (DOS text, CR LF) and its ERRORLEVEL as the exit status. The build's emulator for the DOS
# tests (CMAKE_CROSSCOMPILING_EMULATOR), so that CTest runs a DOS program like a native one.
#
# DOSBOX_FOLDERS, a list of DOS names, asks for empty folders on the drive. DOSBOX_READ_ONLY, a
# list of DOS names, asks for files that the program may read and not write, and
# DOSBOX_READ_ONLY_BYTES, a list of NAME=BYTES, for such files with the bytes given;
# where DOSBox cannot be run so (see dosbox_batch.sh) the script exits with 77, which the DOS tests
# count as skipped. An arguments' text of DOS's own: no redirection, no pipe.
source "$(dirname "$0")/dosbox_batch.sh"

if [ $# -lt 1 ]; then
    echo "usage: $0 PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
program=$1
shift

dos_batch_start || exit 1
name=$(basename "$program")
dos_copy "$program" "$name" || exit 1
for folder in ${DOSBOX_FOLDERS:-}; do
    mkdir -p "$DOS_DRIVE/${folder^^}"
done
for entry in ${DOSBOX_READ_ONLY_BYTES:-}; do
    dos_read_only_bytes "${entry%%=*}" "${entry#*=}" ||
        { echo "SKIPPED: ${entry%%=*} cannot be read-only" >&2; exit $SKIPPED; }
done
for read_only in ${DOSBOX_READ_ONLY:-}; do
    dos_read_only "$read_only" || { echo "SKIPPED: $read_only cannot be read-only" >&2; exit $SKIPPED; }
done
dos_run MAIN "${name^^}" "$@"
dos_batch_run || exit 1
dos_output MAIN
level=$(dos_level MAIN)
if ! [[ $level =~ ^[0-9]+$ ]]; then
    echo "no ERRORLEVEL came back from $name" >&2
    exit 1
fi
exit "$level"
