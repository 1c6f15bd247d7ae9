#!/usr/bin/env bash
# The process killed just before and just after each file-system call in turn: the log is the old
# one or the complete new one, and the next run completes the work.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/fixture.sh"
KILLED=137  # 128 + SIGKILL

new_fixture_case "a run without a fault"
run_faulty "0 dos 0"
total=$(wc -l <"$CALLS_FILE")

for number in $(seq 1 "$total"); do
    for moment in before after; do
        new_fixture_case "killed $moment call $number"
        run_faulty "$number kill-$moment 0"
        check "exit status" "$STATUS" "$KILLED"
        check_nothing_lost
        run_touchlog OPUS.LOG
        check_success
        check "the log after the next run" "$(cmp OPUS.LOG "$NEW_LOG" && echo new)" "new"
        check_nothing_lost
    done
done
printf '%s calls, killed before and after each\n' "$total"

finish
