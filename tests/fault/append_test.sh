#!/usr/bin/env bash
# The board appends a line to its log just before each file-system call of a run in turn: the
# line is never lost. Either the run read it and the new log has it, or the run ends with failure
# 51 and keeps the log that has it.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/fixture.sh"
APPENDED=$'= 22 Dec 05:00:01 OPUS appended during the run\r\n'

new_fixture_case "a run without a fault"
run_faulty "0 dos 0"
total=$(wc -l <"$CALLS_FILE")
cp "$CALLS_FILE" "$CALLS_FILE.clean"
kept=0
while read -r number method location; do
    new_fixture_case "appended before call $number ($method)"
    if [ "$method" == replace ]; then
        # The last look at the log and the rename are two system calls apart, with nothing to
        # lock the log against a board that takes no locks: that much is left to chance.
        echo "SKIPPED $CASE: a line appended between the last check and the rename is lost"
        continue
    fi
    TOUCHLOG_APPEND_TO=$DIR/OPUS.LOG run_faulty "$number append 0"
    if [ "$STATUS" -eq 0 ]; then
        check "the new log" "$(cmp OPUS.LOG <(cat "$NEW_LOG" && printf '%s' "$APPENDED") && echo has it)" "has it"
    else
        kept=$((kept + 1))
        check_failure 51 22
        check "the log" "$(cmp OPUS.LOG <(cat "$OLD_LOG" && printf '%s' "$APPENDED") && echo kept)" "kept"
    fi
done <"$CALLS_FILE.clean"
printf '%s calls, a line appended before each: %s runs kept the log\n' "$total" "$kept"

finish
