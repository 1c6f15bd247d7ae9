#!/usr/bin/env bash
# Every file-system call of a run made to fail in turn, with every kind of fault that fits it.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/fixture.sh"

# The DOS errors that each call can meet, and the failure numbers of the faults.
declare -A DOS_ERRORS=(
    [openForReading]="2 3 4 5 8" [actAsOwnerOf]="5 8" [lock]="6" [watch]="6" [fileVersion]="6"
    [isSameFile]="3 5 8" [openTemporary]="3 4 5 8" [holdCopy]="5 6" [check]="5" [empty]="5 6"
    [matchPermissions]="5" [openUpload]="3 4 5 8" [versionOf]="2 3 5" [read]="5 6" [seek]="6"
    [seekToEnd]="6" [write]="5 6" [stamp]="5" [sync]="6" [close]="6" [closeAll]="6"
    [replace]="2 3 5 17"
)
declare -A DOS_NUMBER=([2]=53 [3]=76 [4]=67 [5]=75 [6]=51 [8]=7 [17]=74)
DEVICE_ERRORS="0 2 4 12"
# Another run holding the log, or a writer that came meanwhile.
declare -A MORE_DEVICE_ERRORS=([lock]="14" [watch]="14" [holdCopy]="14" [replace]="13")
declare -A DEVICE_NUMBER=([0]=70 [2]=71 [4]=72 [12]=57 [13]=51 [14]=51)

new_fixture_case "a run without a fault"
run_faulty "0 dos 0"
check_success
check "the log" "$(cmp OPUS.LOG "$NEW_LOG" && echo new)" "new"
cp "$CALLS_FILE" "$SCRATCH/calls"
new_fixture_case "the same run again makes the same calls at the same places"
run_faulty "0 dos 0"
check "calls" "$(cat "$CALLS_FILE")" "$(cat "$SCRATCH/calls")"
# Each location names one place.
check "places named by two kinds of call" \
    "$(awk '{print $3, $2}' "$SCRATCH/calls" | sort -u | awk '{n[$1]++; m[$1]=m[$1] " " $2}
        END {for (l in n) if (n[l] > 1) print l m[l]}')" ""

# Fails the call with the fault and checks what the run left.
sweep_one() {
    local number=$1 method=$2 location=$3 fault=$4 expected=$5
    new_fixture_case "call $number ($method at $location): $fault"
    run_faulty "$number $fault"
    check "exit status" "$STATUS" "$expected"
    check "console" "$ERR" "$(failure_line "$expected" "$location")"$'\n'
    # After the failing call only the closing of what is still open.
    check "calls after the failure" "$(tail -n +$((number + 1)) "$CALLS_FILE")" "$((number + 1)) closeAll 19"
    check_nothing_lost
    RUNS=$((RUNS + 1))
}

RUNS=0
total=$(wc -l <"$SCRATCH/calls")
while read -r number method location; do
    for code in ${DOS_ERRORS[$method]}; do
        sweep_one "$number" "$method" "$location" "dos $code" "${DOS_NUMBER[$code]}"
    done
    for code in $DEVICE_ERRORS ${MORE_DEVICE_ERRORS[$method]:-}; do
        sweep_one "$number" "$method" "$location" "device $code" "${DEVICE_NUMBER[$code]}"
    done
    if [ "$method" == write ]; then
        sweep_one "$number" "$method" "$location" "short 0" 61
    fi
done <"$SCRATCH/calls"
printf '%s calls, each failed in turn: %s faulted runs\n' "$total" "$RUNS"

finish
