#!/usr/bin/env bash
# Runs take turns in the folder of their temporary log. A run whose turn does not come within its
# bound (shortened here through touchlog_faulty's TOUCHLOG_TURN_WAIT) ends with 51 and says what
# it waited for, touching nothing; on a terminal it says that it is waiting. The run it waited
# for, stopped in the middle of its copy, then completes, and so does the next.
source "$(dirname "$0")/../e2e/lib.sh"
FAULTY=$(realpath "$2")
BOUND=2

# A log of many records, so that a run takes a while and can be stopped in its copy.
put_log() {
    put UP.ZIP 'up'
    awk 'BEGIN { for (i = 1; i <= 100000; i++)
        if (i % 2 == 0) printf "= 21 Dec 22:19:02 OPUS UL-  UP.ZIP\r\n";
        else printf "= 21 Dec 22:14:00 OPUS Caller %06d of a busy night\r\n", i }' >"$1"
}

# Starts touchlog on OPUS.LOG in the background and stops it once its copy is begun.
start_stopped_run() {
    setsid "$TOUCHLOG" OPUS.LOG >"$OUTPUT/first.out" 2>&1 </dev/null &
    FIRST=$!
    for _ in $(seq 1 1000); do
        if [ "$(stat -c %s 'OPUS.$$$' 2>/dev/null || echo 0)" -gt 100000 ]; then
            kill -STOP -- -"$FIRST"
            return 0
        fi
        sleep 0.01
    done
    fail "the first run did not get as far as its copy"
}

new_case "a run that waits longer than its bound gives up, and the first run completes"
if [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED $CASE: touchlog_faulty is built for Linux"
else
    put_log OPUS.LOG
    put_lines OPUS.LG2 'the second node' "$(record UP.ZIP)"
    cp OPUS.LG2 "$OUTPUT/second.old"
    start_stopped_run
    copied=$(stat -c %s 'OPUS.$$$')
    began=$(date +%s%N)
    WRAP=(env "TOUCHLOG_TURN_WAIT=$BOUND")
    run_program "$FAULTY" OPUS.LG2
    WRAP=()
    waited=$((($(date +%s%N) - began) / 1000000))
    check_failure_detail 51 37 "touchlog: OPUS.\$LK: internal error: another run on this log, or on one that shares its temporary log (waited $BOUND seconds for it)"
    if [ "$waited" -ge $((BOUND * 1000)) ]; then pass; else fail "it gave up after $waited ms"; fi
    check "the second log" "$(cmp OPUS.LG2 "$OUTPUT/second.old" && echo kept)" kept
    check "the first run's copy, untouched" "$(stat -c %s 'OPUS.$$$')" "$copied"
    kill -CONT -- -"$FIRST"
    wait "$FIRST"
    check "the first run's status, $(cat "$OUTPUT/first.out")" "$?" 0
    run_touchlog OPUS.LG2
    check_success
    check_lines OPUS.LG2 'the second node' "$(handled UP.ZIP)"
fi

new_case "on a terminal, a run says that it waits for its turn"
if [ "$TARGET" != posix ] || ! command -v script >/dev/null; then
    say_skipped "SKIPPED $CASE: no terminal to be had (script, of util-linux)"
else
    put_log OPUS.LOG
    put_lines OPUS.LG2 "$(record UP.ZIP)"
    start_stopped_run
    (sleep 1 && kill -CONT -- -"$FIRST") &
    WRAP=(script -qec "$(printf '%q ' "$TOUCHLOG" OPUS.LG2)" /dev/null)
    run_program
    WRAP=()
    wait "$FIRST"
    check "exit status" "$STATUS" 0
    check "what the terminal showed" "$(tr -d '\r' <<<"$OUT")" \
        'touchlog: waiting for another run to finish with OPUS.$$$'
    check_lines OPUS.LG2 "$(handled UP.ZIP)"
fi

finish
