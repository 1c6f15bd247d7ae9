#!/usr/bin/env bash
# measure.sh BUILD_DIR
# The figures of docs/dos.md, measured on this machine's DOSBox with the DOS build in BUILD_DIR:
# the parts' sizes of each program, the proof's heap and stack at their peaks, the least free
# conventional memory with which the proof passes (LEAVE at 1 KB steps), and MEMTIME's timings.
# A measurement, not a test: it prints what it finds.
source "$(dirname "$0")/dosbox_batch.sh"
BUILD=$1/tests/dos
SOURCE=$(dirname "$(realpath "$0")")/../..
for program in "$BUILD"/*.EXE; do
    cmake -DPROGRAM="$program" -P "$SOURCE/cmake/dos-sizes.cmake" | sed 's/^-- //'
done

dos_batch_start || exit 1
for program in PROOF LEAVE MEMTIME; do
    dos_copy "$BUILD/$program.EXE"
done
dos_run PROOF PROOF.EXE
SWEEP=$(seq 88 100)
for kilobytes in $SWEEP; do
    dos_run "P$kilobytes" LEAVE.EXE "$kilobytes" PROOF.EXE
done
dos_run TIMES MEMTIME.EXE
dos_batch_run || exit 1

dos_output PROOF | tr -d '\r' | grep -E '^(PASS|FAILED|heap|stack)'
for kilobytes in $SWEEP; do
    if [ "$(dos_level "P$kilobytes")" == 0 ]; then
        echo "the proof passes with $kilobytes KB free, and not with $((kilobytes - 1)) KB"
        break
    fi
done
echo "MEMTIME (name, repetitions, ticks, microseconds each):"
dos_output TIMES | tr -d '\r'
