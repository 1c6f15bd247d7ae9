#!/usr/bin/env bash
# Every file-system call of a run with --keep-going made to fail in turn. A step on an upload
# costs only its record: the failure is reported, the run goes on, and the new log has every mark
# but that record's, the exit status the failure's number. Any other step ends the run as it does
# without the word: the log old or new, the uploads whole.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/fixture.sh"

# The faults, and the failure numbers they stand for: access denied, a drive that is not ready,
# a disk that fills.
FAULTS=("dos 5" "device 2" "short 0")
declare -A FAULT_NUMBER=(["dos 5"]=75 ["device 2"]=71 ["short 0"]=61)
# The lines of the fixture's records, in the order of the log.
RECORD_LINES=(2 4 6)

run_keep_going() {
    CALLS_FILE=$OUTPUT/calls
    TOUCHLOG_FAULT=$1 TOUCHLOG_CALL_LOG=$CALLS_FILE run_program "$FAULTY" --keep-going OPUS.LOG
}

# The new log with the record of the line left as it was.
new_log_but_line() {
    awk -v line="$1" 'NR == FNR { if (FNR == line) old = $0; next } FNR == line { print old; next } 1' \
        "$OLD_LOG" "$NEW_LOG"
}

new_fixture_case "a run with --keep-going and no fault"
run_keep_going "0 dos 0"
check_success
check "the log" "$(cmp OPUS.LOG "$NEW_LOG" && echo new)" "new"
cp "$CALLS_FILE" "$SCRATCH/calls"

RUNS=0
while read -r number method location; do
    for fault in "${FAULTS[@]}"; do
        [ "$fault" == "short 0" ] && [ "$method" != write ] && [ "$method" != writeAt ] && continue
        new_fixture_case "call $number ($method at $location): $fault"
        run_keep_going "$number $fault"
        RUNS=$((RUNS + 1))
        if [ "$fault" == "short 0" ] && [ "$location" == 15 ]; then
            # The disk stays full: the run goes past the upload, and the copy's next write ends it.
            check "exit status" "$STATUS" 61
            check "the failure lines" "$(grep '^Error' <<<"$ERR" | tr -d '\r' | cut -d ' ' -f 2,6 | tr '\n' ' ')" \
                "61 15 61 $(copy_step_at "$(stat -c %s OPUS.\$\$\$)") "
            check_nothing_lost
        elif [ "$location" -ge 12 ] && [ "$location" -le 17 ]; then
            upload=$(head -n "$number" "$SCRATCH/calls" | grep -c ' openUpload ')
            line=${RECORD_LINES[upload - 1]}
            check "exit status" "$STATUS" "${FAULT_NUMBER[$fault]}"
            check_console "${FAULT_NUMBER[$fault]}" "$location"
            check "the log, every mark but line $line's" \
                "$(cmp OPUS.LOG <(new_log_but_line "$line") && echo so)" so
            check_absent OPUS.\$\$\$
            check_file FILES/GAME.ZIP 'PK\x03\x04 the archive'
            check_file EMPTY.DAT ''
            check "the calls after the failure" "$(tail -n 1 "$CALLS_FILE" | cut -d ' ' -f 2)" closeAll
        else
            check_nothing_lost
            [ "$STATUS" -ne 0 ] && pass || fail "the run ended well after a failure at $location"
        fi
    done
done <"$SCRATCH/calls"
printf '%s calls with --keep-going, each failed in turn: %s faulted runs\n' \
    "$(wc -l <"$SCRATCH/calls")" "$RUNS"

finish
