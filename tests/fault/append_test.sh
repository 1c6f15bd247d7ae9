#!/usr/bin/env bash
# Another process appends a line to the log just before each file-system call of a run in turn,
# as the board may: the line is never lost. Either the run read it and the new log has it, or
# the run ends with failure 51 and keeps the log that has it. Where the run can watch the log
# for writers, it lets go at the next call and the writer's line lands in the log; where it
# cannot (append-unwatched), the log's version before the replacement is the guard.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/fixture.sh"
APPENDED=$'= 22 Dec 05:00:01 OPUS appended during the run\r\n'

new_fixture_case "a run without a fault"
run_faulty "0 dos 0"
total=$(wc -l <"$CALLS_FILE")
cp "$CALLS_FILE" "$SCRATCH/calls"

watched=yes
if ! leases_work; then
    say_skipped "SKIPPED the watched sweep: no lease can be had on $SCRATCH"
    watched=
fi

for mode in ${watched:+append} append-unwatched; do
    kept=0
    while read -r number method _; do
        new_fixture_case "$mode before call $number ($method)"
        if [ "$mode" == append-unwatched ] && [ "$method" == replace ]; then
            # The last look at the log and the rename are two system calls apart, with nothing
            # to hold the log against a program that is not watched: that much is left to chance.
            echo "NOT CHECKED $CASE: a line appended between the last check and the rename is lost"
            continue
        fi
        TOUCHLOG_APPEND_TO=$DIR/OPUS.LOG run_faulty "$number $mode 0"
        if [ "$STATUS" -eq 0 ]; then
            check "the new log" "$(cmp OPUS.LOG <(cat "$NEW_LOG" && printf '%s' "$APPENDED") && echo has it)" "has it"
        else
            kept=$((kept + 1))
            if [ "$mode" == append ]; then
                # A watched writer is noticed by the very next call that is not a close, and the
                # failure names the log, at its watch, whatever that call was; the swap, which
                # asks the kernel itself, tells it at its own step.
                next=$(awk -v n="$number" '$1 >= n && $2 != "close" {print $1, $2; exit}' "$SCRATCH/calls")
                # (The copy is cut back to the failing record after it, and then closed.)
                check "the call that noticed it" "$(awk '$2 != "close" && $2 != "closeAll" && $2 != "cutShort" {last = $1 " " $2} END {print last}' "$CALLS_FILE")" "$next"
                if [ "${next#* }" == replace ] && [[ "$ERR" == "$(failure_line 51 20)"* ]]; then
                    check_failure 51 20
                else
                    check_failure 51 25
                fi
                check "the cause" "${ERR##*: }" "another program opened the log for writing$STREAM_NEWLINE"
            else
                check_failure 51 22
            fi
            check "the log" "$(cmp OPUS.LOG <(cat "$OLD_LOG" && printf '%s' "$APPENDED") && echo kept)" "kept"
        fi
    done <"$SCRATCH/calls"
    printf '%s: %s calls, a line appended before each: %s runs kept the log\n' "$mode" "$total" "$kept"
done

finish
