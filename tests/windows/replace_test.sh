#!/usr/bin/env bash
# The log is replaced beside a Windows board that writes to it: the board's line is never lost,
# and a second run never takes a copy that the first is writing.
source "$(dirname "$0")/windows_lib.sh"

BOARD_LINE="= 22 Dec 05:00:01 OPUS the board logs a call"

# A log of the given number of lines, an upload record every hundred, and what its new log is.
put_board_log() {
    put UP.ZIP 'up'
    mkdir -p "$(dirname "$1")"
    awk -v lines="$2" 'BEGIN { for (i = 1; i <= lines; i++)
        if (i % 100 == 0) printf "= 21 Dec 22:19:02 OPUS UL-  UP.ZIP\r\n";
        else printf "= 21 Dec 22:14:%02d OPUS Caller %06d of a busy night on the board\r\n", i % 60, i }' >"$1"
    cp "$1" "$OUTPUT/old.log"
    sed 's/^\(.\{18\}\)OPUS UL-/\1OPUs UL-/' "$OUTPUT/old.log" >"$OUTPUT/new.log"
}

# One run, in a folder of the given name, while the board appends its line the given number of
# microseconds after the copy is complete. Sets OUTCOME: kept (the run gave the log up to the board, with
# the complete new log beside it), replaced (the line came after the new log was in place), lost,
# or untold (the board itself failed, which says nothing of touchlog).
run_beside_board() {
    mkdir "$DIR/$1" && cd "$DIR/$1" || exit 1
    rm -f "$OUTPUT/ready" "$OUTPUT/done"
    put_board_log OPUS.LOG 2000
    "$TOOLS/append_on_copy" OPUS.LOG 'OPUS.$$$' "$(stat -c %s OPUS.LOG)" "$2" "$BOARD_LINE" \
        "$OUTPUT/ready" "$OUTPUT/done" >/dev/null 2>&1 &
    local board=$!
    wait_for_file "$OUTPUT/ready"
    run_touchlog OPUS.LOG
    touch "$OUTPUT/done"
    wait "$board"
    local board_status=$?
    if cmp -s OPUS.LOG <(cat "$OUTPUT/new.log" && printf '%s\r\n' "$BOARD_LINE") &&
        [ ! -e OPUS.\$\$\$ ]; then
        OUTCOME=replaced
        check "the run that replaced the log" "$STATUS" 0
    elif cmp -s OPUS.LOG <(cat "$OUTPUT/old.log" && printf '%s\r\n' "$BOARD_LINE") &&
        cmp -s OPUS.\$\$\$ "$OUTPUT/new.log"; then
        OUTCOME=kept
        # At the comparison before the replacement (22), or at the replacement itself (20).
        check "the run that gave the log up to the board" "$STATUS ${ERR%% at *}" "51 Error 51 "
    elif [ "$board_status" != 0 ]; then
        OUTCOME=untold
    else
        OUTCOME=lost
        fail "the board's line, $2 us after the copy was complete: status $STATUS, $ERR"
    fi
    cd "$DIR" || exit 1
}

new_case "a board that appends a line just as the copy is complete keeps its line"
if has_tool append_on_copy; then
    # Later and later, until the line comes after the new log is in place; then closely over the
    # moments between the last run that gave the log up and that one, where the old log is let
    # go and the copy takes its name.
    lost=0 tries=0 before=0 after=""
    for delay in $(seq 0 250 5000) 7500 10000 20000 50000 100000 200000; do
        tries=$((tries + 1))
        run_beside_board "try$tries" "$delay"
        [ $OUTCOME == lost ] && lost=$((lost + 1))
        [ $OUTCOME == kept ] && before=$delay
        if [ $OUTCOME == replaced ] || [ $OUTCOME == lost ]; then
            after=$delay
            break
        fi
    done
    if [ -z "$after" ]; then
        say_skipped "SKIPPED $CASE, around the replacement: every run gave the log up to the board first"
    else
        from=$((before > 200 ? before - 200 : 0))
        for step in $(seq 0 39); do
            tries=$((tries + 1))
            run_beside_board "try$tries" $((from + (after + 400 - from) * step / 39))
            [ $OUTCOME == lost ] && lost=$((lost + 1))
        done
    fi
    echo "MEASURED $CASE: the line was lost in $lost of $tries runs"
    # Wine cannot give the copy the log's name while anything holds the log, so the log is let go
    # just before; a board that opens, writes and closes it within that instant still loses its
    # line, which a run in some hundreds meets.
    check "runs that lost the board's line, at most one" "$((lost <= 1 ? 1 : 0))" 1
fi

# Starts touchlog on the log in the background and returns once its copy has some of the lines.
start_first_run() {
    setsid timeout "$RUN_TIMEOUT" "$TOUCHLOG" "$1" >"$OUTPUT/first.out" 2>&1 </dev/null &
    FIRST=$!
    local some=$(($(stat -c %s "$1") / 4))
    for _ in $(seq 1 2000); do
        [ "$(stat -c %s "$2" 2>/dev/null || echo 0)" -gt "$some" ] && return 0
        kill -0 "$FIRST" 2>/dev/null || break
        sleep 0.01
    done
    fail "the first run did not get as far as its copy"
}

# first log | second log | their temporary log
while IFS='|' read -r first second copy; do
    for attempt in 1 2 3; do
        new_case "$first and $second share $copy: the second run waits for its turn (attempt $attempt)"
        put_board_log "$first" 100000
        cp "$OUTPUT/new.log" "$OUTPUT/first.new"
        mkdir -p "$(dirname "$second")"
        put_lines "$second" 'the other log' "$(record UP.ZIP)"
        cp "$second" "$OUTPUT/second.old"
        start_first_run "$first" "$copy"
        run_touchlog "$second"
        check_success
        wait "$FIRST"
        check "the first run's status" "$?" 0
        check "the first log" "$(cmp "$first" "$OUTPUT/first.new" && echo new)" new
        check_lines "$second" 'the other log' "$(handled UP.ZIP)"
        check_absent "$copy"
    done
done <<'ROWS'
OPUS.LOG|OPUS.LG2|OPUS.$$$
bbs.d/n1/OPUS.LOG|bbs.d/n2/OPUS.LOG|bbs.$$$
ROWS

finish
