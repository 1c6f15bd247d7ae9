#!/usr/bin/env bash
# While touchlog has root's powers, no link or folder of another user leads it into root's files
# or another user's: each name is walked one part at a time, and a step from what one user
# controls into what someone else owns is refused. The kernel's own files are never written.
source "$(dirname "$0")/lib.sh"
SKIPPED=77

if [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED: the rule for root's walks is the Linux host's"
    exit $SKIPPED
fi
if [ "$(id -u)" -ne 0 ]; then
    say_skipped "SKIPPED: needs root, to run as root on the files of users that the test makes up"
    exit $SKIPPED
fi
CASE=setup
make_user || exit $SKIPPED
BOARD_USER=$MADE_UID    # owns the board's folder, as a board's user does,
BOARD_GROUP=$MADE_GID   # with its group
OTHER_USER=42172
chmod 755 "$SCRATCH"

# A board's folder of BOARD_USER's, with an upload, in the case's root-owned folder, and beside
# it a root-only folder and a root file that must come through unchanged.
make_board() {
    mkdir -p BBS/FILES ROOTONLY
    put BBS/FILES/GAME.ZIP 'game'
    put ROOTFILE 'root data'
    chmod 700 ROOTONLY
    chmod 600 ROOTFILE
    chown -R "$BOARD_USER:$BOARD_GROUP" BBS
}

# The root-only folder is still empty and the root file holds its bytes with its old date.
check_root_files_alone() {
    check "the root-only folder" "$(ls -A ROOTONLY)" ""
    check_file ROOTFILE 'root data'
    check_not_redated ROOTFILE
}

# name | what the board's user (or root) made | the record's name | the failure number | its
# location. The log belongs to root and lies in the root-owned folder of the case, so the run
# keeps root's powers for the uploads; a 0 is a run that must work and re-date the upload.
while IFS='|' read -r name make upload number location; do
    new_case "root's log: $name"
    make_board
    eval "$make"
    put_lines OPUS.LOG "$(record "$upload")"
    cp OPUS.LOG "$OUTPUT/old.log"
    run_touchlog OPUS.LOG
    if [ "$number" -eq 0 ]; then
        check_success
        check_lines OPUS.LOG "$(handled "$upload")"
        check_redated BBS/FILES/GAME.ZIP
    else
        check_failure "$number" "$location"
        check "the log" "$(cmp OPUS.LOG "$OUTPUT/old.log" && echo kept)" kept
    fi
    check_root_files_alone
done <<'ROWS'
the user's relative link to a root-only folder|ln -s ../ROOTONLY BBS/NEW; chown -h $BOARD_USER BBS/NEW|BBS\NEW\NEW.ZIP|75|12
the user's link to a root-only folder by its full name|ln -s "$DIR/ROOTONLY" BBS/NEW; chown -h $BOARD_USER BBS/NEW|BBS\NEW\NEW.ZIP|75|12
the user's link to a root file|ln -s ../ROOTFILE BBS/GAME.ZIP; chown -h $BOARD_USER BBS/GAME.ZIP|BBS\GAME.ZIP|75|12
the user's link to a root file by its full name|ln -s "$DIR/ROOTFILE" BBS/FILES/X.ZIP; chown -h $BOARD_USER BBS/FILES/X.ZIP|BBS\FILES\X.ZIP|75|12
the user's way up through ..|:|BBS\FILES\..\..\ROOTFILE|75|12
a root file in the user's folder|put BBS/ROOT.ZIP 'root'|BBS\ROOT.ZIP|75|12
another user's file in the user's folder|put BBS/FILES/OTHER.ZIP 'other'; chown $OTHER_USER BBS/FILES/OTHER.ZIP|BBS\FILES\OTHER.ZIP|75|12
root's own link to the user's upload|ln -s BBS/FILES/GAME.ZIP LINKED.ZIP|LINKED.ZIP|0|-
the user's link within the user's files|ln -s FILES BBS/LINKED; chown -h $BOARD_USER BBS/LINKED|BBS\LINKED\GAME.ZIP|0|-
root's link to the user's folder|ln -s "$DIR/BBS" c:|C:\FILES\GAME.ZIP|0|-
ROWS

new_case "root's log in a folder of the board's user is refused before anything is made"
make_board
chown "$BOARD_USER:$BOARD_GROUP" .
ln -s ROOTONLY FILES && chown -h "$BOARD_USER" FILES
mkdir FILES2 && ln -s ../ROOTFILE FILES2/GAME.ZIP && chown -hR "$BOARD_USER" FILES2
put_lines OPUS.LOG "$(record 'FILES\NEW.ZIP')" "$(record 'FILES2\GAME.ZIP')"
take_snapshot
run_touchlog OPUS.LOG
check_failure 75 3
check_unchanged
check_root_files_alone

new_case "the board's log through root's folder of drive links"
make_board
mkdir BBS/OPUS drives
put_lines BBS/OPUS/OPUS.LOG "$(record 'C:\FILES\GAME.ZIP')" "$(record 'C:\FILES\NEW.ZIP')"
chown -R "$BOARD_USER:$BOARD_GROUP" BBS
ln -s "$DIR/BBS" drives/c:
cd drives
run_touchlog 'C:\OPUS\OPUS.LOG'
cd "$DIR"
check_success
check_lines BBS/OPUS/OPUS.LOG "$(handled 'C:\FILES\GAME.ZIP')" "$(handled 'C:\FILES\NEW.ZIP')"
check_redated BBS/FILES/GAME.ZIP
check "the new upload's owner" "$(stat -c %u BBS/FILES/NEW.ZIP)" "$BOARD_USER"
check "the log's owner" "$(stat -c %u BBS/OPUS/OPUS.LOG)" "$BOARD_USER"

# The board's user swaps the folder of uploads and a link to the root-only folder back and forth
# in one step each time, while root's run makes the uploads: each is made in the folder that the
# walk held, never behind the link, whichever of the two the walk met.
new_case "a folder swapped for a link during the run"
PYTHON=/usr/bin/python3  # the system's, which the board's user may run
if ! "$PYTHON" -c 'import ctypes; ctypes.CDLL(None).renameat2' 2>/dev/null; then
    say_skipped "SKIPPED $CASE: no $PYTHON with renameat2 to swap names with (apt-get install python3)"
else
    make_board
    ln -s ../ROOTONLY BBS/LINK && chown -h "$BOARD_USER" BBS/LINK
    records=()
    for i in $(seq -w 1 400); do records+=("$(record "BBS/FILES/N$i.ZIP")"); done
    put_lines OPUS.LOG "${records[@]}"
    chmod 777 "$OUTPUT"
    setpriv --reuid="$BOARD_USER" --regid="$BOARD_GROUP" --clear-groups "$PYTHON" -c '
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
started, stop = sys.argv[1:]
while not os.path.exists(stop):
    if libc.renameat2(AT_FDCWD, b"BBS/FILES", AT_FDCWD, b"BBS/LINK", RENAME_EXCHANGE) != 0:
        sys.exit(1)
    if not os.path.exists(started):
        open(started, "w").close()
' "$OUTPUT/started" "$OUTPUT/stop" &
    swapper=$!
    for _ in $(seq 100); do [ -e "$OUTPUT/started" ] && break; sleep 0.1; done
    run_touchlog OPUS.LOG
    touch "$OUTPUT/stop"
    wait "$swapper"
    check "the swapper's exit status" "$?" 0
    folder=BBS/FILES
    [ -L BBS/FILES ] && folder=BBS/LINK
    made=$(find "$folder" -name 'N*.ZIP' | wc -l)
    if [ "$STATUS" -eq 0 ]; then
        check "uploads made in the held folder" "$made" 400
    else
        # The walk met the link: the step from the user's link into root's folder is refused.
        check_failure 75 12
        echo "the walk met the link after $made uploads"
    fi
    check_root_files_alone
fi

# Writing the first byte back into one of the kernel's settings would cut the setting to that
# byte. Each run is refused before anything is read, and the log keeps its record. The log is
# root's, or the board's user's with root running it, or the user's run by the user.
run_on_kernel_file() {
    put_lines OPUS.LOG "$(record "$1")"
    cp OPUS.LOG "$OUTPUT/old.log"
    [ "$2" != root ] && chown "$BOARD_USER:$BOARD_GROUP" . OPUS.LOG
    [ "$2" == user ] && WRAP=(setpriv --reuid="$BOARD_USER" --regid="$BOARD_GROUP" --clear-groups)
    run_touchlog OPUS.LOG
    WRAP=()
    check_failure 75 12
    check "the log" "$(cmp OPUS.LOG "$OUTPUT/old.log" && echo kept)" kept
}

new_case "the kernel's files: root's log naming a setting, in a namespace of its own"
if unshare --uts true 2>/dev/null; then
    put_lines OPUS.LOG "$(record /proc/sys/kernel/domainname)"
    cp OPUS.LOG "$OUTPUT/old.log"
    WRAP=(unshare --uts sh -c 'domainname board.example; "$@"; s=$?; domainname >&2; exit $s' own-uts)
    run_touchlog OPUS.LOG
    WRAP=()
    check "exit status" "$STATUS" 75
    check "the setting afterwards" "$ERR" "$(failure_line 75 12)"$'\n'"touchlog: /proc/sys/kernel/domainname (line 1 of OPUS.LOG): path/file access error: a kernel file system"$'\nboard.example\n'
    check "the log" "$(cmp OPUS.LOG "$OUTPUT/old.log" && echo kept)" kept
else
    say_skipped "SKIPPED $CASE: no UTS namespace can be had here"
fi

new_case "the kernel's files: a user's run naming the process's own name"
run_on_kernel_file /proc/self/comm user

new_case "the kernel's files: a user's log naming a setting of a control group given to the user"
CGROUP=/sys/fs/cgroup/cpu/touchlog-$$
if mkdir "$CGROUP" 2>/dev/null; then
    at_exit 'rmdir "$CGROUP"'
    chown "$BOARD_USER" "$CGROUP/cpu.shares"
    run_on_kernel_file "$CGROUP/cpu.shares" owner
    check "the setting afterwards" "$(cat "$CGROUP/cpu.shares")" 1024
else
    say_skipped "SKIPPED $CASE: no control group can be made here"
fi

finish
