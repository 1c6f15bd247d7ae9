#!/usr/bin/env bash
# Every file-system call of a run made to fail in turn, with every kind of fault that fits it.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/fixture.sh"

# The DOS errors that each call can meet, and the failure numbers of the faults.
declare -A DOS_ERRORS=(
    [takeTurn]="3 4 5 8" [openForReading]="2 3 4 5 8" [actAsOwnerOf]="5 8" [watchForWriters]="6"
    [isSameFile]="3 5 8" [openTemporary]="3 4 5 8" [holdAsOwnCopy]="5 6" [refuseUnlessSolePlainFile]="5" [makeEmpty]="5 6"
    [matchPermissions]="5" [openUpload]="3 4 5 8" [versionOf]="2 3 5 6" [read]="5 6" [readAt]="5 6" [seek]="6"
    [seekToEnd]="6" [write]="5 6" [writeAt]="5 6" [stampWithCurrentTime]="5" [syncToMedium]="6" [syncUploads]="6" [close]="6"
    [closeAll]="6" [replace]="2 3 5 17"
)
declare -A DOS_NUMBER=([2]=53 [3]=76 [4]=67 [5]=75 [6]=51 [8]=7 [17]=74)
DEVICE_ERRORS="0 2 4 12"
# Another run holding the log, or a writer that came meanwhile.
declare -A MORE_DEVICE_ERRORS=([takeTurn]="14" [watchForWriters]="14" [holdAsOwnCopy]="14"
    [replace]="13")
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
    check_console "$expected" "$location"
    if [ "$location" -ge 12 ] && [ "$location" -le 17 ]; then
        # A step on an upload names the record that the run was at.
        local upload
        upload=$(head -n "$number" "$CALLS_FILE" | grep -c ' openUpload ')
        check "the detail line" "${ERR#*$'\n'}" \
            "touchlog: ${FIXTURE_UPLOADS[upload - 1]} of OPUS.LOG): $(meaning_of "$expected")"$'\n'
    fi
    if [ "$method $location $fault" == "openForReading 3 dos 2" ]; then
        # A log that is not found may have been left under the complete copy's name.
        check "calls after the failure" "$(tail -n +$((number + 1)) "$CALLS_FILE")" \
            "$((number + 1)) versionOf 46"$'\n'"$((number + 2)) closeAll 19"
    else
        check_calls_after_failure "$number" "$location"
    fi
    check_nothing_lost
    RUNS=$((RUNS + 1))
}

# The look for a complete copy that an earlier run left beside the log finds none here: "file not
# found" is its answer, and the run goes on as it would have. Its other faults end the run.
sweep_look_for_complete_copy() {
    local number=$1
    new_fixture_case "call $number (versionOf at 46): no complete copy is there"
    run_faulty "$number dos 2"
    check_success
    check "the log" "$(cmp OPUS.LOG "$NEW_LOG" && echo new)" "new"
    RUNS=$((RUNS + 1))
}

# A disk that fills during a write: the write takes half of what it is given and the next request
# nothing. The copy then stops where one write of each line's text and one of its CR LF would have
# stopped, and the failure is at the request that got nothing, at the location of the first byte
# missing. An upload's one byte is not taken at all.
sweep_short_write() {
    local number=$1 location=$2
    new_fixture_case "call $number (write at $location): the disk fills"
    run_faulty "$number short 0"
    local expected=$location after="$((number + 1)) close 17"$'\n'"$((number + 2)) closeAll 19"
    if [ "$location" != 15 ]; then
        expected=$(copy_step_at "$(stat -c %s OPUS.\$\$\$)")
        after="$((number + 1)) write $expected"$'\n'"$((number + 2)) closeAll 19"
    fi
    check_failure 61 "$expected"
    check "calls after the failure" "$(tail -n +$((number + 1)) "$CALLS_FILE")" "$after"
    check_nothing_lost
    RUNS=$((RUNS + 1))
}

RUNS=0
total=$(wc -l <"$SCRATCH/calls")
while read -r number method location; do
    codes=${DOS_ERRORS[$method]}
    if [ "$method $location" == "versionOf 46" ]; then
        sweep_look_for_complete_copy "$number"
        codes=${codes/2 /}
    fi
    for code in $codes; do
        sweep_one "$number" "$method" "$location" "dos $code" "${DOS_NUMBER[$code]}"
    done
    for code in $DEVICE_ERRORS ${MORE_DEVICE_ERRORS[$method]:-}; do
        sweep_one "$number" "$method" "$location" "device $code" "${DEVICE_NUMBER[$code]}"
    done
    if [ "$method" == write ] || [ "$method" == writeAt ]; then
        sweep_short_write "$number" "$location"
    fi
done <"$SCRATCH/calls"
printf '%s calls, each failed in turn: %s faulted runs\n' "$total" "$RUNS"

finish
