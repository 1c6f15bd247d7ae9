#!/usr/bin/env bash
# The README's logrotate lines for the board's log, as printed, on a board user's board: the log
# is rotated only after touchlog has handled it, and a night on which touchlog fails rotates
# nothing, so that no record is rotated away before its upload is re-dated.
source "$(dirname "$0")/lib.sh"
SKIPPED=77
README=$SOURCE_DIR/README.md

if [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED: logrotate is Linux's"
    exit $SKIPPED
fi
if ! command -v logrotate >/dev/null || [ "$(id -u)" -ne 0 ]; then
    say_skipped "SKIPPED: needs logrotate (apt-get install logrotate) and root, who rotates the log"
    exit $SKIPPED
fi
CASE=setup
make_user || exit $SKIPPED
chmod 755 "$SCRATCH"

# The README's logrotate block, for the board in the case's folder and the user made here.
rotation_lines() {
    sed -n "/^## Rotating the board's log/,/^## /p" "$README" |
        awk '/^```/ { inside = !inside; next } inside' |
        sed -e "s|/srv/bbs|$BOARD|g" -e "s/ bbs bbs$/ $MADE_USER $MADE_USER/" \
            -e "s|/usr/bin/touchlog|$TOUCHLOG|"
}

# A board user's board whose log holds the records given, and the README's lines for it.
rotation_board() {
    BOARD=$DIR/srv/bbs
    put "$BOARD/FILES/GAME.ZIP" 'game'
    put_lines "$BOARD/OPUS.LOG" 'the night' "$@"
    chown -R "$MADE_USER:" "$DIR/srv"
    rotation_lines >"$OUTPUT/bbs.conf"
    check "touchlog in the lines" "$(grep -c "cd $BOARD && $TOUCHLOG --keep-going OPUS.LOG" "$OUTPUT/bbs.conf")" 1
}
rotate() {
    WRAP=(logrotate --force --state "$OUTPUT/state" "$OUTPUT/bbs.conf")
    run_program
    WRAP=()
}

new_case "rotation: touchlog first, then the rotation"
rotation_board "$(record 'FILES\GAME.ZIP')" "$(record 'FILES\NEW.ZIP')"
rotate
check "exit status" "$STATUS" 0
check_lines "$BOARD/OPUS.LOG.1" 'the night' "$(handled 'FILES\GAME.ZIP')" "$(handled 'FILES\NEW.ZIP')"
check_redated "$BOARD/FILES/GAME.ZIP"
check_file "$BOARD/FILES/NEW.ZIP" ''
check "the new log" "$(stat -c '%s %a %U:%G' "$BOARD/OPUS.LOG")" "0 640 $MADE_USER:$MADE_USER"

new_case "rotation: a night on which touchlog fails rotates nothing"
rotation_board "$(record 'FILES\GAME.ZIP')" "$(record 'FILES\NOPE\B.ZIP')"
rotate
if [ "$STATUS" -ne 0 ]; then pass; else fail "logrotate went on after touchlog failed"; fi
check_absent "$BOARD/OPUS.LOG.1"
# --keep-going handled the rest; the bad record waits in the log for the night that mends it.
check_lines "$BOARD/OPUS.LOG" 'the night' "$(handled 'FILES\GAME.ZIP')" "$(record 'FILES\NOPE\B.ZIP')"
mkdir "$BOARD/FILES/NOPE" && chown "$MADE_USER:" "$BOARD/FILES/NOPE"
rotate
check "exit status once mended" "$STATUS" 0
check_lines "$BOARD/OPUS.LOG.1" 'the night' "$(handled 'FILES\GAME.ZIP')" "$(handled 'FILES\NOPE\B.ZIP')"

finish
