#!/usr/bin/env bash
# The nightly service as its unit starts it: its command line from the unit, run from / as root
# with only the capabilities that the unit leaves and no new privileges, on a board user's log in
# a folder that only that user may enter. The run still acts as the log's owner, finds names with
# and without a drive from the log's folder, and a root-owned log keeps its group.
source "$(dirname "$0")/lib.sh"
SKIPPED=77

if [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED: the systemd units are for Linux"
    exit $SKIPPED
fi
if ! can_run_service; then
    say_skipped "SKIPPED: needs root, who may narrow its capabilities with setpriv"
    exit $SKIPPED
fi
CASE=setup
make_user || exit $SKIPPED
BOARD_USER=$MADE_UID
BOARD_GROUP=$MADE_GID
check "no new privileges" "$(service_setting NoNewPrivileges)" yes
check "the journal's name for its lines" "$(service_setting SyslogIdentifier)" touchlog

new_case "a board user's log in a folder that only the user may enter, below a folder with a dot"
chmod 755 "$SCRATCH"
BOARD=$DIR/bbs.1
put "$BOARD/OPUS/FILES/GAME.ZIP" 'game'
put "$BOARD/UPLOADS/NEWS.TXT" 'news'
ln -s "$BOARD" "$BOARD/OPUS/c:"
put_lines "$BOARD/OPUS/OPUS.LOG" "$(record 'FILES\GAME.ZIP')" "$(record 'C:\UPLOADS\NEWS.TXT')"
chown -R -h $BOARD_USER:$BOARD_GROUP "$BOARD"
chmod 700 "$BOARD"
run_service "$BOARD/OPUS/OPUS.LOG"
check_success_saying 'line 1: FILES\GAME.ZIP: re-date' 'line 2: C:\UPLOADS\NEWS.TXT: re-date'
check_lines "$BOARD/OPUS/OPUS.LOG" "$(handled 'FILES\GAME.ZIP')" "$(handled 'C:\UPLOADS\NEWS.TXT')"
check "the new log's owner" "$(stat -c %u:%g "$BOARD/OPUS/OPUS.LOG")" "$BOARD_USER:$BOARD_GROUP"
check_redated "$BOARD/OPUS/FILES/GAME.ZIP"
check_redated "$BOARD/UPLOADS/NEWS.TXT"

new_case "a file that the board's user may not write is refused, and named"
put "$BOARD/OPUS/FILES/ROOT.ZIP" 'copied in by root'
put_lines "$BOARD/OPUS/OPUS.LOG" "$(record 'FILES\ROOT.ZIP')"
chown $BOARD_USER:$BOARD_GROUP "$BOARD/OPUS/OPUS.LOG"
run_service "$BOARD/OPUS/OPUS.LOG"
check "exit status" "$STATUS" 75
check_console 75 12
check "what the journal gets" "$ERR$OUT" "$(failure_line 75 12)
touchlog: FILES\\ROOT.ZIP (line 1 of OPUS.LOG): path/file access error: another user's file
line 1: FILES\\ROOT.ZIP: 75 path/file access error: another user's file
" "touchlog: FILES\\ROOT.ZIP (line 1 of OPUS.LOG): path/file access error: another user's file"
check_not_redated "$BOARD/OPUS/FILES/ROOT.ZIP"

new_case "a log that root owns keeps its group and mode"
put ROOT/UP.ZIP 'up'
put_lines ROOT/OPUS.LOG "$(record 'UP.ZIP')"
chown 0:$BOARD_GROUP ROOT/OPUS.LOG
chmod 640 ROOT/OPUS.LOG
run_service "$DIR/ROOT/OPUS.LOG"
check_success_saying 'line 1: UP.ZIP: re-date'
check "the new log" "$(stat -c '%u:%g %a' ROOT/OPUS.LOG)" "0:$BOARD_GROUP 640"
check_lines ROOT/OPUS.LOG "$(handled 'UP.ZIP')"

new_case "the units as systemd reads them"
if ! command -v systemd-analyze >/dev/null; then
    say_skipped "SKIPPED $CASE: systemd-analyze is not installed"
else
    sed "s|@TOUCHLOG_PATH@|$TOUCHLOG|" "$SERVICE_UNIT" >"$OUTPUT/touchlog@.service"
    cp "$(dirname "$SERVICE_UNIT")/touchlog@.timer" "$OUTPUT/"
    check "systemd-analyze verify" \
        "$(systemd-analyze verify --man=no "$OUTPUT/touchlog@.service" "$OUTPUT/touchlog@.timer" 2>&1)" ""
fi

finish
