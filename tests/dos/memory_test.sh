#!/usr/bin/env bash
# memory_test.sh LEAVE.EXE PROOF.EXE
# The proof runs, every check passing, with 128 KB of conventional memory free; with 64 KB DOS
# refuses to load it. MEM, run the same way, shows that LEAVE left what it was asked to.
source "$(dirname "$0")/dosbox_batch.sh"
SKIPPED=77
if ! command -v dosbox >/dev/null; then
    echo "SKIPPED: dosbox is not installed (apt-get install dosbox)"
    exit $SKIPPED
fi
dos_batch_start || exit 1
dos_copy "$1" LEAVE.EXE
dos_copy "$2" PROOF.EXE
mkdir -p "$DOS_DRIVE/PROOFDIR"  # for the proof's look at a folder
dos_run MEM LEAVE.EXE 128 Z:\\MEM.COM
dos_run ROOMY LEAVE.EXE 128 PROOF.EXE
dos_run TIGHT LEAVE.EXE 64 PROOF.EXE
dos_batch_run || exit 1

# MEM counts what is left once the copy of the environment and MEM itself are loaded.
free=$(dos_output MEM | grep -o '[0-9]* Kb free conventional' | grep -o '^[0-9]*')
dos_check "MEM's free memory within 128 KB" "$([ "${free:-0}" -le 128 ] && [ "${free:-0}" -ge 120 ] && echo yes)" yes
dos_check "the proof's ERRORLEVEL with 128 KB free" "$(dos_level ROOMY)" 0
dos_check "the proof's end with 128 KB free" "$(dos_output ROOMY | tr -d '\r' | grep -c '^PASS ')" 1
dos_check "LEAVE's ERRORLEVEL with 64 KB free" "$(dos_level TIGHT)" 254
dos_check "DOS's refusal with 64 KB free" "$(dos_output TIGHT | tr -d '\r')" "EXEC refused: 8"
dos_finish
