#!/usr/bin/env bash
# What another user may do to root's nightly run on a board user's board: a user who may only
# read the board holds no run back, whatever it locks or opens; a name stays in its drive, and
# a NUL ends it; the way to a drive's folder is walked by the rule of root's steps; a log that
# root owns and others may write is refused; the log under another of its names is no upload.
source "$(dirname "$0")/lib.sh"
SKIPPED=77

if [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED: users, locks and drive maps are the Linux host's"
    exit $SKIPPED
fi
if [ "$(id -u)" -ne 0 ]; then
    say_skipped "SKIPPED: needs root, to run as root on the board of a user that the test makes"
    exit $SKIPPED
fi
CASE=setup
make_user || exit $SKIPPED
BOARD=$MADE_USER BOARD_UID=$MADE_UID BOARD_GID=$MADE_GID
make_user || exit $SKIPPED
THIRD=$MADE_USER THIRD_UID=$MADE_UID THIRD_GID=$MADE_GID
chmod 755 "$SCRATCH"
AS_THIRD=(setpriv --reuid="$THIRD_UID" --regid="$THIRD_GID" --clear-groups)
AS_BOARD=(setpriv --reuid="$BOARD_UID" --regid="$BOARD_GID" --clear-groups)

# The board: BBS, the board user's, readable by all, with its log and an upload.
make_board() {
    mkdir -p BBS
    put BBS/UP.ZIP 'up'
    put_lines BBS/OPUS.LOG 'first' "$(record UP.ZIP)"
    chmod 755 BBS
    chmod 644 BBS/OPUS.LOG BBS/UP.ZIP
    chown -R "$BOARD_UID:$BOARD_GID" BBS
}

# The third user holds, as the command says, until the run is over; root's run must end as it
# would have without it.
# name | the third user's command, run in BBS; it holds what it takes until it reads a line
while IFS='|' read -r name command; do
    new_case "a reader's $name"
    make_board
    cd BBS
    coproc HOLDER { "${AS_THIRD[@]}" bash -c "$command"' && echo held && read -r _'; }
    read -r -t 10 held <&"${HOLDER[0]}"
    check "the third user holds it" "${held:-}" held
    run_touchlog OPUS.LOG
    echo done >&"${HOLDER[1]}"
    wait "$HOLDER_PID" 2>/dev/null
    check_success
    check_lines OPUS.LOG 'first' "$(handled UP.ZIP)"
    check_redated UP.ZIP
    check "what the run leaves beside the log" "$(ls)" "$(printf 'OPUS.LOG\nUP.ZIP')"
    cd "$DIR"
done <<'ROWS'
exclusive flock of the board's folder|exec 9<.; flock -x 9
shared flock of the board's folder|exec 9<.; flock -s 9
shared flock of the log|exec 9<OPUS.LOG; flock -s 9
exclusive flock of the log|exec 9<OPUS.LOG; flock -x 9
POSIX read lock of the log|exec 9<OPUS.LOG; python3 -c 'import fcntl; fcntl.lockf(9, fcntl.LOCK_SH)'
open-file read lock of the log|exec 9<OPUS.LOG; python3 -c 'import fcntl, struct; fcntl.fcntl(9, 37, struct.pack("hhqqi", 0, 0, 0, 0, 0))'
open of the log for reading|exec 9<OPUS.LOG
ROWS

# A run stopped in the middle of its copy holds the turn: its lock file and its copy are not for a
# reader to open, and once it has gone on, it leaves neither behind.
new_case "a reader cannot open the lock file or the copy of a run that holds the turn"
make_board
cd BBS
awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "= 21 Dec 22:19:02 OPUS UL-  UP.ZIP\r\n" }' >OPUS.LOG
chown "$BOARD_UID:$BOARD_GID" OPUS.LOG
setsid "$TOUCHLOG" OPUS.LOG >"$OUTPUT/run.out" 2>&1 </dev/null &
runner=$!
for _ in $(seq 1 1000); do
    [ "$(stat -c %s 'OPUS.$$$' 2>/dev/null || echo 0)" -gt 100000 ] && kill -STOP -- -"$runner" && break
    sleep 0.01
done
check "the lock file" "$(stat -c '%a %U' 'OPUS.$LK' 2>&1)" "600 $BOARD"
check "a reader's open of the lock file" \
    "$("${AS_THIRD[@]}" sh -c 'exec 9<"OPUS.\$LK" && echo opened' 2>/dev/null)" ""
check "a reader's open of the copy" \
    "$("${AS_THIRD[@]}" sh -c 'exec 9<"OPUS.\$\$\$" && echo opened' 2>/dev/null)" ""
kill -CONT -- -"$runner"
wait "$runner"
check "the run's status, $(cat "$OUTPUT/run.out")" "$?" 0
check "what the run leaves beside the log" "$(ls)" "$(printf 'OPUS.LOG\nUP.ZIP')"
cd "$DIR"

# The name as the system would see it: what follows a NUL is no part of it.
new_case "a NUL byte in a name, past the drive's root"
mkdir -p secret open
put secret/X.TXT 'secret'
chmod 1777 open
make_board
printf '%s\r\n' "$(record 'C:\..')" >"$OUTPUT/line"
{ printf '= 12 Dec 10:00:00 OPUS UL-  C:\\..\000\\secret\\X.TXT\r\n'
  printf '= 12 Dec 10:00:00 OPUS UL-  C:\\..\000\\open\\NEW.TXT\r\n'; } >BBS/OPUS.LOG
chown "$BOARD_UID:$BOARD_GID" BBS/OPUS.LOG
cd BBS
WRAP=(env "TOUCHLOG_DRIVES=C=$DIR/BBS")
run_touchlog --keep-going 'C:\OPUS.LOG'
WRAP=()
cd "$DIR"
check "exit status" "$STATUS" 76
check_not_redated secret/X.TXT
check_absent open/NEW.TXT

# The way to a drive's folder runs through the board user's home: a link there that the board
# user points at another user's board leads root's run nowhere.
new_case "a drive's folder that the board user made a link to another user's board"
mkdir -p home/bbs other/OPUS
put other/OPUS/UP.ZIP 'other'
put_lines other/OPUS/OPUS.LOG "$(record 'C:\OPUS\UP.ZIP')"
chown -R "$THIRD_UID:$THIRD_GID" other
chown "$BOARD_UID:$BOARD_GID" home/bbs
cp other/OPUS/OPUS.LOG "$OUTPUT/other.log"
# name | the link's target | where the refused step leads
while IFS='|' read -r name target into; do
    rm -f home/bbs/dosc
    ln -s "$target" home/bbs/dosc
    chown -h "$BOARD_UID:$BOARD_GID" home/bbs/dosc
    WRAP=(env "TOUCHLOG_DRIVES=C=$DIR/home/bbs/dosc")
    run_touchlog 'C:\OPUS\OPUS.LOG'
    WRAP=()
    check_failure_detail 75 3 "touchlog: C:\\OPUS\\OPUS.LOG: path/file access error: another user's link (dosc, a link of $BOARD, leads to $into)"
    check "the other user's log, $name" "$(cmp other/OPUS/OPUS.LOG "$OUTPUT/other.log" && echo kept)" kept
    check_not_redated other/OPUS/UP.ZIP
done <<ROWS
by its full name|$DIR/other|/ of root
by a relative name|../../other|.. of root
ROWS

# A log of root's that the board's group may write: the board could have it name anything that
# root may reach.
new_case "a log of root's that the board's group may write, naming root's folders"
mkdir -m 700 rootonly
mkdir -p board
put_lines board/OPUS.LOG "$(record "$DIR/rootonly/ABS.MADE")" "$(record '..\rootonly\REL.MADE')"
chown "0:$BOARD_GID" board/OPUS.LOG
chmod 664 board/OPUS.LOG
cd board
take_snapshot
run_touchlog OPUS.LOG
check_failure_detail 75 23 "touchlog: OPUS.LOG: path/file access error: a log of root's that others may write (give it to the board's user)"
check_unchanged
cd "$DIR"
check "the root-only folder" "$(ls -A rootonly)" ""

# The log's file under another name is no upload: marked, it would never be dated.
new_case "a record that names the log by another of its names"
make_board
cd BBS
put_lines OPUS.LOG 'first' "$(record LOGCOPY.TXT)" "$(record UP.ZIP)"
chown "$BOARD_UID:$BOARD_GID" OPUS.LOG
ln OPUS.LOG LOGCOPY.TXT
touch -d "$PAST" OPUS.LOG
run_touchlog --keep-going OPUS.LOG
check "exit status" "$STATUS" 75
check "the detail line" "${ERR#*$'\n'}" \
    "touchlog: LOGCOPY.TXT (line 2 of OPUS.LOG): path/file access error: the log under another name"$'\n'
check_lines OPUS.LOG 'first' "$(record LOGCOPY.TXT)" "$(handled UP.ZIP)"
cd "$DIR"

# The board that keeps its log open makes a run end at once, and says so.
new_case "the board holds its log open for writing"
make_board
cd BBS
coproc BOARD_HOLDS { "${AS_BOARD[@]}" bash -c 'exec 9>>OPUS.LOG && echo held && read -r _'; }
read -r -t 10 held <&"${BOARD_HOLDS[0]}"
take_snapshot
run_touchlog OPUS.LOG
echo done >&"${BOARD_HOLDS[1]}"
wait "$BOARD_HOLDS_PID" 2>/dev/null
check_failure_detail 51 25 "touchlog: OPUS.LOG: internal error: another program has the log open for writing"
check_unchanged
cd "$DIR"

finish
