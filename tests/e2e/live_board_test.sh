#!/usr/bin/env bash
# touchlog beside a board that is running and a second run started meanwhile: the log is always
# the old one or the complete new one, and a line that the board writes is never lost.
source "$(dirname "$0")/lib.sh"

# A log of about 5 MB, upload records among lines of a night's calls: each record is a re-dating,
# so the run takes a while and its copy grows record by record. Under Wine a re-dating costs
# about a millisecond, a hundred times what it costs on Linux.
put_big_log() {
    local every=2
    [ "$TARGET" == windows ] && every=100
    put UP.ZIP 'up'
    awk -v every="$every" 'BEGIN { for (i = 1; i <= 100000; i++)
        if (i % every == 0) printf "= 21 Dec 22:19:02 OPUS UL-  UP.ZIP\r\n";
        else printf "= 21 Dec 22:14:%02d OPUS Caller %06d of a busy night on the board\r\n", i % 60, i }' >OPUS.LOG
    cp OPUS.LOG "$OUTPUT/old.log"
    sed 's/^\(.\{18\}\)OPUS UL-/\1OPUs UL-/' "$OUTPUT/old.log" >"$OUTPUT/new.log"
}

# Starts touchlog on OPUS.LOG in the background and returns once its copy holds most of the log,
# late enough that a run which emptied the copy now would leave a hole in it. With "stopped", the
# run is stopped there until continue_background_run, however long the next steps take.
start_run_in_background() {
    local stop=${1:-}
    STARTED=$(date +%s)
    local most=$(($(stat -c %s OPUS.LOG) * 3 / 4))
    # Wine takes longer to start the second run, which must still find the first one at work.
    [ "$TARGET" == windows ] && most=$(($(stat -c %s OPUS.LOG) / 4))
    setsid timeout "$RUN_TIMEOUT" "$TOUCHLOG" OPUS.LOG >"$OUTPUT/background.out" 2>&1 </dev/null &
    BACKGROUND=$!
    for _ in $(seq 1 2000); do
        if [ "$(stat -c %s OPUS.\$\$\$ 2>/dev/null || echo 0)" -gt "$most" ]; then
            [ "$stop" == stopped ] && kill -STOP -- -"$BACKGROUND"
            return 0
        fi
        kill -0 "$BACKGROUND" 2>/dev/null || break
        sleep 0.01
    done
    fail "the run did not get as far as its copy"
}
continue_background_run() { kill -CONT -- -"$BACKGROUND"; }
finish_background_run() {
    wait "$BACKGROUND"
    BACKGROUND_STATUS=$?
}

check_no_nul() {
    if [ "$(tr -cd '\000' <"$1" | wc -c)" -eq 0 ]; then pass; else fail "$1 holds NUL bytes"; fi
}

for attempt in 1 2 3; do
    new_case "a second run while the first writes its copy ends at once (attempt $attempt)"
    put_big_log
    start_run_in_background stopped
    run_touchlog OPUS.LOG
    check_failure 51 24
    continue_background_run
    finish_background_run
    check "the first run's status" "$BACKGROUND_STATUS" 0
    check "the log" "$(cmp OPUS.LOG "$OUTPUT/new.log" && echo new)" "new"
    check_no_nul OPUS.LOG
    check_absent OPUS.\$\$\$
done

new_case "a log that the board holds open for writing is left to the board"
put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
put UP.ZIP 'up'
if [ "$TARGET" == windows ] && [ -n "${TOUCHLOG_HOLD_OPEN:-}" ]; then
    "$TOUCHLOG_HOLD_OPEN" OPUS.LOG "$OUTPUT/ready" 3000 &
    holder=$!
    for _ in $(seq 1 1000); do [ -e "$OUTPUT/ready" ] && break; sleep 0.01; done
    run_touchlog OPUS.LOG
    check_failure 51 20
    wait "$holder"
    check "the holder's status" "$?" 0
    check_lines OPUS.LOG 'first' "$(record UP.ZIP)" 'the board writes' 'the board writes on'
elif [ "$TARGET" == windows ]; then
    echo "SKIPPED $CASE: no program to hold the log (x86_64-w64-mingw32-gcc builds one)"
elif leases_work; then
    exec 7>>OPUS.LOG
    take_snapshot
    run_touchlog OPUS.LOG
    check_failure 51 25
    check_unchanged
    printf 'the board writes on\r\n' >&7
    exec 7>&-
    check_lines OPUS.LOG 'first' "$(record UP.ZIP)" 'the board writes on'
else
    echo "SKIPPED $CASE: no lease can be had on $SCRATCH"
fi

new_case "a line that the board appends during a run lands in the log"
put_big_log
start_run_in_background
printf '= 22 Dec 05:00:01 OPUS appended during the run\r\n' >>OPUS.LOG
finish_background_run
# Watched, the run gives the log up to the board; otherwise it sees the change, or the line came
# after the new log was in place. Either way the log is whole and has the line.
if cmp -s OPUS.LOG <(cat "$OUTPUT/old.log" && printf '= 22 Dec 05:00:01 OPUS appended during the run\r\n'); then
    check "the run, which kept the log" "$BACKGROUND_STATUS" 51
elif cmp -s OPUS.LOG <(cat "$OUTPUT/new.log" && printf '= 22 Dec 05:00:01 OPUS appended during the run\r\n'); then
    check "the run, which replaced the log" "$BACKGROUND_STATUS" 0
else
    fail "the log is neither whole nor has it the line: $(tail -c 100 OPUS.LOG | od -An -c | head -c 200)"
fi
check_no_nul OPUS.LOG

new_case "closed standard descriptors never become the run's files"
if posix_only "a Windows program's standard handles are no descriptors"; then
    put GOOD.ZIP 'good'
    put RO.ZIP 'ro'
    chmod 444 RO.ZIP
    put_lines OPUS.LOG 'before' "$(record GOOD.ZIP)" "$(record RO.ZIP)"
    WRAP=(bash -c 'exec "$@" <&- >&- 2>&-' closing-standard-descriptors)
    run_touchlog OPUS.LOG
    check "exit status" "$STATUS" 75
    check_lines OPUS.\$\$\$ 'before' "$(handled GOOD.ZIP)"
    check_file GOOD.ZIP 'good'
    check_lines OPUS.LOG 'before' "$(record GOOD.ZIP)" "$(record RO.ZIP)"
    chmod 644 RO.ZIP
    run_touchlog OPUS.LOG
    WRAP=()
    check "exit status" "$STATUS" 0
    check_lines OPUS.LOG 'before' "$(handled GOOD.ZIP)" "$(handled RO.ZIP)"
fi

finish
