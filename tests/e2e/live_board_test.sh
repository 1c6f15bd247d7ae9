#!/usr/bin/env bash
# touchlog beside a board that is running and a second run started meanwhile: the log is always
# the old one or the complete new one, and a line that the board writes is never lost.
source "$(dirname "$0")/lib.sh"

# A log of about 5 MB (or of the given number of lines, under the given name, from the given
# node), upload records among lines of a night's calls: each record is a re-dating, so the run
# takes a while and its copy grows record by record. Under Wine a re-dating costs about a
# millisecond, a hundred times what it costs on Linux. Its old and new text are kept beside the
# case as NAME.old and NAME.new, with the folders' slashes as dashes.
put_big_log() {
    local log=${1:-OPUS.LOG} lines=${2:-100000} node=${3:-1}
    local kept=$OUTPUT/${log//\//-} every=2
    [ "$TARGET" == windows ] && every=100
    put UP.ZIP 'up'
    mkdir -p "$(dirname "$log")"
    awk -v lines="$lines" -v node="$node" -v every="$every" 'BEGIN { for (i = 1; i <= lines; i++)
        if (i % every == 0) printf "= 21 Dec 22:19:02 OPUS UL-  UP.ZIP\r\n";
        else printf "= 21 Dec 22:14:%02d OPUS Caller %06d of a busy night on node %s\r\n", i % 60, i, node }' >"$log"
    cp "$log" "$kept.old"
    sed 's/^\(.\{18\}\)OPUS UL-/\1OPUs UL-/' "$kept.old" >"$kept.new"
    [ "$log" == OPUS.LOG ] && cp "$kept.old" "$OUTPUT/old.log" && cp "$kept.new" "$OUTPUT/new.log"
}

# The log holds its own old text or its own complete new text.
check_old_or_new() {
    local kept=$OUTPUT/${1//\//-}
    if cmp -s "$1" "$kept.old" || cmp -s "$1" "$kept.new"; then pass; else
        fail "$1 is neither its old nor its new text: $(head -c 100 "$1" | od -An -c | head -c 200)"
    fi
}

# Starts touchlog on the log (OPUS.LOG) in the background, under the command in WRAP if there is
# one, and returns once its copy (OPUS.$$$) holds more than the given bytes: by default its first
# block, so that a run which emptied the copy now would leave a hole in it. That leaves the look
# most of the run to see it, which a loaded machine needs: the last quarter of a run here takes
# a tenth of a second. With "stopped", the run is stopped there until continue_background_run,
# however long the next steps take.
start_run_in_background() {
    local log=${1:-OPUS.LOG} copy=${2:-OPUS.\$\$\$} stop=${4:-}
    STARTED=$(date +%s)
    local most=0
    # Wine takes longer to start the second run, which must still find the first one at work.
    [ "$TARGET" == windows ] && most=$(($(stat -c %s "$log") / 4))
    most=${3:-$most}
    setsid timeout "$RUN_TIMEOUT" "${WRAP[@]}" "$TOUCHLOG" "$log" >"$OUTPUT/background.out" 2>&1 </dev/null &
    BACKGROUND=$!
    for _ in $(seq 1 2000); do
        if [ "$(stat -c %s "$copy" 2>/dev/null || echo 0)" -gt "$most" ]; then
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

# Runs take turns: a second run on the log waits until the first is done, stopped as it is in
# the middle of its copy, and then finds every record handled.
for attempt in 1 2 3; do
    new_case "a second run on the log waits for the first, and finds nothing new (attempt $attempt)"
    put_big_log
    start_run_in_background OPUS.LOG OPUS.\$\$\$ "" stopped
    (sleep 1 && continue_background_run) &
    run_touchlog OPUS.LOG
    check_success
    finish_background_run
    check "the first run's status" "$BACKGROUND_STATUS" 0
    check "the log" "$(cmp OPUS.LOG "$OUTPUT/new.log" && echo new)" "new"
    check_no_nul OPUS.LOG
    check_absent OPUS.\$\$\$
done

# Two nodes of a board, each with its log, and a timer for each at the same minute: started at
# the same moment, the runs take turns in the folder of their shared temporary log, and each log
# ends up with its own complete new text, every time.
# log | the other log | their temporary log
TRIES=20
[ "$TARGET" == windows ] && TRIES=3  # each start of Wine takes a second
while IFS='|' read -r first second copy; do
    for attempt in $(seq "$TRIES"); do
        new_case "two logs that share the temporary name $copy, started together (attempt $attempt)"
        put_big_log "$first" 20000 1
        put_big_log "$second" 20000 2
        setsid timeout "$RUN_TIMEOUT" "$TOUCHLOG" "$first" >"$OUTPUT/first.out" 2>&1 </dev/null &
        one=$!
        setsid timeout "$RUN_TIMEOUT" "$TOUCHLOG" "$second" >"$OUTPUT/second.out" 2>&1 </dev/null &
        other=$!
        wait "$one"
        check "the first run's status, $(cat "$OUTPUT/first.out")" "$?" 0
        wait "$other"
        check "the second run's status, $(cat "$OUTPUT/second.out")" "$?" 0
        # What the runs said, and what lies beside each log, to tell a failure apart.
        said="the runs said [$(tr '\r\n' '  ' <"$OUTPUT/first.out")] [$(tr '\r\n' '  ' <"$OUTPUT/second.out")]"
        for log in "$first" "$second"; do
            check "$log ($said; the folders: $(ls . "$(dirname "$log")" | tr '\n' ' '))" \
                "$(cmp "$log" "$OUTPUT/${log//\//-}.new" && echo new)" "new"
        done
        check_absent "$copy"
    done
done <<'ROWS'
OPUS.LOG|OPUS.LG2|OPUS.$$$
bbs.d/n1/OPUS.LOG|bbs.d/n2/OPUS.LOG|bbs.$$$
ROWS

new_case "a leftover copy that another program holds open is left to it"
if posix_only "the Windows host opens the copy without sharing" && leases_work; then
    put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
    put UP.ZIP 'up'
    put_lines OPUS.\$\$\$ 'left by a run that failed'
    exec 9<>OPUS.\$\$\$
    take_snapshot
    run_touchlog OPUS.LOG
    check_failure 51 31
    check_unchanged
    exec 9>&-
    run_touchlog OPUS.LOG
    check_success
    check_lines OPUS.LOG 'first' "$(handled UP.ZIP)"
elif [ "$TARGET" == posix ]; then
    say_skipped "SKIPPED $CASE: no lease can be had on $SCRATCH"
fi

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
    say_skipped "SKIPPED $CASE: no program to hold the log (x86_64-w64-mingw32-gcc builds one)"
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
    say_skipped "SKIPPED $CASE: no lease can be had on $SCRATCH"
fi

# A supervisor may start the run with the signal that tells of the writer blocked or ignored.
for parent in "" block-sigio ignore-sigio; do
    new_case "a line that the board appends during a run lands in the log${parent:+ (started with $parent)}"
    if [ -n "$parent" ]; then
        posix_only "no signals" && build_start_with || continue
        WRAP=("$START_WITH" "$parent")
    fi
    put_big_log
    start_run_in_background
    WRAP=()
    printf '= 22 Dec 05:00:01 OPUS appended during the run\r\n' >>OPUS.LOG
    finish_background_run
    # Watched, the run gives the log up to the board; otherwise it sees the change, or the line
    # came after the new log was in place. Either way the log is whole and has the line.
    if cmp -s OPUS.LOG <(cat "$OUTPUT/old.log" && printf '= 22 Dec 05:00:01 OPUS appended during the run\r\n'); then
        check "the run, which kept the log" "$BACKGROUND_STATUS" 51
    elif cmp -s OPUS.LOG <(cat "$OUTPUT/new.log" && printf '= 22 Dec 05:00:01 OPUS appended during the run\r\n'); then
        check "the run, which replaced the log" "$BACKGROUND_STATUS" 0
    else
        fail "the log is neither whole nor has it the line: $(tail -c 100 OPUS.LOG | od -An -c | head -c 200)"
    fi
    check_no_nul OPUS.LOG
done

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
