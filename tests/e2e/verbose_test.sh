#!/usr/bin/env bash
# --verbose on the demo board: each new record's line says what the night did, in the words
# that the dry run foresaw, so that the journal and cron's mail show it; a night with nothing
# new says nothing. As root, the board belongs to a board user of its own, as on a real board.
source "$(dirname "$0")/lib.sh"
DEMO=$SOURCE_DIR/demo/bbs

# The demo board in the current folder, its uploads from the past, the board user's where there
# is one.
demo_board() {
    cp -R "$DEMO/." .
    touch -d "$PAST" FILES/*
    [ -n "${BOARD_USER:-}" ] && chown -R "$BOARD_USER:" . && chmod 755 "$DIR"
}
BOARD_USER=
if [ "$(id -u)" -eq 0 ] && [ "$TARGET" == posix ]; then
    CASE=setup
    chmod 755 "$SCRATCH"
    make_user && BOARD_USER=$MADE_USER
fi
DEMO_LINES='line 3: FILES\GAME.ZIP: re-date
line 4: files\readme.txt: re-date
line 8: FILES\EMPTY.DAT: re-date
line 9: FILES\LOST.ARC: create empty'

new_case "--verbose on the demo board says what the dry run foresaw"
demo_board
run_touchlog --dry-run OPUS.LOG
check "what the dry run foresees" "$(tr -d '\r' <<<"$OUT")" "$DEMO_LINES"
for options in "--verbose --keep-going" "-v"; do
    run_touchlog $options OPUS.LOG
    check "exit status of $options" "$STATUS" 0
    check "console" "$ERR" ""
    if [ "$options" == -v ]; then
        check "what a night with nothing new says" "$OUT" ""
    else
        check "what $options says" "$(tr -d '\r' <<<"$OUT")" "$DEMO_LINES"
        dated_from=$STARTED
    fi
done
# Dated by the first night, which a slow start of the second (under Wine) may leave a second
# behind.
STARTED=$dated_from
check_redated FILES/GAME.ZIP
check_redated FILES/README.TXT
check_redated FILES/EMPTY.DAT
check_not_redated FILES/OLDNEWS.TXT
check_file FILES/LOST.ARC ''
[ -n "$BOARD_USER" ] && check "the made upload's owner" "$(stat -c %U FILES/LOST.ARC)" "$BOARD_USER"

new_case "--verbose and a failing record: its line, then the failure; the night ends there"
demo_board
chmod 444 FILES/README.TXT
cp OPUS.LOG "$OUTPUT/old.log"
run_touchlog --verbose OPUS.LOG
check "exit status" "$STATUS" 75
check_console 75 12
check "what it says" "$(tr -d '\r' <<<"$OUT")" 'line 3: FILES\GAME.ZIP: re-date
line 4: files\readme.txt: 75 path/file access error: read-only'
check "the log" "$(cmp OPUS.LOG "$OUTPUT/old.log" && echo kept)" kept

# Standard output that cannot be written ends the run before the log is replaced: no record is
# marked that the line of did not get out.
new_case "--verbose to a full disk: 61 at 43, the log kept"
if posix_only "no /dev/full"; then
    demo_board
    cp OPUS.LOG "$OUTPUT/old.log"
    WRAP=(sh -c 'exec "$@" >/dev/full' to-a-full-disk)
    run_touchlog --verbose OPUS.LOG
    WRAP=()
    check_console 61 43
    check "the log" "$(cmp OPUS.LOG "$OUTPUT/old.log" && echo kept)" kept
    # The next night, whose output gets through, does the whole night's work.
    run_touchlog --verbose OPUS.LOG
    check "the next night" "$(tr -d '\r' <<<"$OUT")" "$DEMO_LINES"
    check_absent 'OPUS.$$$'
fi

finish
