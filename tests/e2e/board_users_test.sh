#!/usr/bin/env bash
# A board's log among the users of a host: the board's own user, a sysop in the board's group,
# root from a nightly job. The log never changes hands, its access list stays as it was, and what
# another user holds open is never taken over. The board's user is made with useradd,
# as root acts only as a user that the user database knows; the others are made up by number.
source "$(dirname "$0")/lib.sh"

if [ "$(id -u)" -ne 0 ] || [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED: needs root on Linux, to run as users of its own making"
    exit 77
fi
if ! setpriv --reuid=42161 --regid=42161 --clear-groups true 2>/dev/null; then
    say_skipped "SKIPPED: setpriv cannot run a command as another user here"
    exit 77
fi
CASE=setup
make_user || exit 77
BOARD=$MADE_UID        # the board's user,
BOARD_GROUP=$MADE_GID  # and its group
SYSOP=42162            # a sysop, in the board's group
USERS=42163            # a group of the host's users
AS_BOARD=(setpriv --reuid=$BOARD --regid=$BOARD_GROUP --clear-groups)
AS_SYSOP=(setpriv --reuid=$SYSOP --regid=$SYSOP --groups=$BOARD_GROUP)
chmod 755 "$SCRATCH"

# The case folder as the board's, writable by its group; a folder beside it for the board's
# processes to say where they are.
board_folder() {
    chown "$BOARD:$BOARD_GROUP" .
    chmod 775 .
    SIGNALS=$OUTPUT/signals
    mkdir -m 777 "$SIGNALS"
}

# The board, as its own user, opens the log for appending, writes lines 1 to 5, says so, waits
# to be let go on and writes lines 6 to 20 through the same open.
start_board() {
    "${AS_BOARD[@]}" bash -c 'exec 7>>OPUS.LOG
        for i in 1 2 3 4 5; do printf "= board line %s\r\n" "$i" >&7; done
        : >"$1/ready"
        while [ ! -e "$1/go" ]; do sleep 0.01; done
        for i in $(seq 6 20); do printf "= board line %s\r\n" "$i" >&7; done' board "$SIGNALS" &
    BOARD_PROCESS=$!
    for _ in $(seq 1 500); do [ -e "$SIGNALS/ready" ] && return 0; sleep 0.01; done
    fail "the board did not start"
}
finish_board() {
    : >"$SIGNALS/go"
    wait "$BOARD_PROCESS"
    check "the board's status" "$?" 0
    rm -f "$SIGNALS/ready" "$SIGNALS/go"
}
board_lines() { for i in $(seq 1 20); do printf '= board line %s\n' "$i"; done; }

new_case "a sysop of the board's group is refused at once, and the board keeps every line"
board_folder
put UP.ZIP 'up'
put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
chown "$BOARD:$BOARD_GROUP" OPUS.LOG UP.ZIP
chmod 664 OPUS.LOG UP.ZIP
start_board
WRAP=("${AS_SYSOP[@]}")
run_touchlog OPUS.LOG
WRAP=()
check_failure 75 23
finish_board
check "the log's owner and mode" "$(stat -c '%u:%g %a' OPUS.LOG)" "$BOARD:$BOARD_GROUP 664"
mapfile -t lines < <(board_lines)
check_lines OPUS.LOG 'first' "$(record UP.ZIP)" "${lines[@]}"
check_absent OPUS.\$\$\$
check_not_redated UP.ZIP
if leases_work; then
    # Root acts as the board and is told of the board's open.
    cp OPUS.LOG "$OUTPUT/before.log"
    start_board
    run_touchlog OPUS.LOG
    check_failure 51 25
    finish_board
    check "the log, with the board's lines" \
        "$(cmp OPUS.LOG <(cat "$OUTPUT/before.log" && board_lines | sed 's/$/\r/') && echo kept)" kept
else
    say_skipped "SKIPPED $CASE, root beside the board: no lease can be had on $SCRATCH"
fi
run_touchlog OPUS.LOG
check_success
check "the log's owner and mode after root's run" "$(stat -c '%u:%g %a' OPUS.LOG)" "$BOARD:$BOARD_GROUP 664"
check_redated UP.ZIP

# Root's log in a folder of the board's group, and a copy left there that the board holds open:
# through it the board would read root's new log and write into it.
# who made the copy | their user id | its mode | the failure number | its location
while IFS='|' read -r maker uid mode number location; do
    new_case "a leftover copy made by $maker, mode $mode, that the board holds open"
    if [ "$number" == 51 ] && ! leases_work; then
        say_skipped "SKIPPED $CASE: no lease can be had on $SCRATCH"
        continue
    fi
    chown "0:$BOARD_GROUP" .
    chmod 775 .
    SIGNALS=$OUTPUT/signals
    mkdir -m 777 "$SIGNALS"
    put_lines OPUS.LOG 'root alone reads this'
    chmod 600 OPUS.LOG
    put_lines OPUS.\$\$\$ 'left behind'
    chown "$uid:$BOARD_GROUP" OPUS.\$\$\$
    chmod "$mode" OPUS.\$\$\$
    "${AS_BOARD[@]}" bash -c 'exec 9<>OPUS.\$\$\$; : >"$1/ready"; while [ ! -e "$1/go" ]; do sleep 0.01; done' \
        board "$SIGNALS" &
    holder=$!
    for _ in $(seq 1 500); do [ -e "$SIGNALS/ready" ] && break; sleep 0.01; done
    take_snapshot
    run_touchlog OPUS.LOG
    check_failure "$number" "$location"
    check_unchanged
    : >"$SIGNALS/go"
    wait "$holder"
done <<ROWS
the board|$BOARD|644|75|31
root|0|660|51|31
ROWS

# The log's access list is the board's: who may write the log afterwards is who could before.
# name | the log's owner:group and mode | its access list | the folder's default list | who runs
while IFS='|' read -r name owner mode acl default runner; do
    new_case "access list: $name"
    # Root's log lies in root's folder: as root, no step leads from another user's folder into
    # root's files.
    if [ "${owner%%:*}" == 0 ]; then chown 0:0 .; else chown "$BOARD:$BOARD_GROUP" .; fi
    chmod 775 .
    put UP.ZIP 'up'
    chmod 666 UP.ZIP
    put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
    chown "$owner" OPUS.LOG
    chmod "$mode" OPUS.LOG
    if [ -n "$acl" ] && ! setfacl -m "$acl" OPUS.LOG 2>/dev/null; then
        say_skipped "SKIPPED $CASE: $SCRATCH keeps no access lists"
        continue
    fi
    [ -n "$default" ] && setfacl -d -m "$default" .
    before=$(getfacl -n OPUS.LOG 2>&1)
    [ "$runner" == board ] && WRAP=("${AS_BOARD[@]}")
    run_touchlog OPUS.LOG
    WRAP=()
    check_success
    check_lines OPUS.LOG 'first' "$(handled UP.ZIP)"
    check "the access list" "$(getfacl -n OPUS.LOG 2>&1)" "$before"
    check "the board writes afterwards" \
        "$("${AS_BOARD[@]}" sh -c 'printf "= the board writes on\r\n" >>OPUS.LOG' 2>/dev/null && echo yes)" yes
    check "a member of the users' group writes afterwards" \
        "$(setpriv --reuid=$SYSOP --regid=$USERS --clear-groups sh -c ': >>OPUS.LOG' 2>/dev/null && echo yes)" ""
done <<ROWS
the board's log, a sysop let read|$BOARD:$BOARD_GROUP|640|u:$SYSOP:r||root
the board's log, a sysop let read, run by the board|$BOARD:$BOARD_GROUP|640|u:$SYSOP:r||board
the board's log without a list, in a folder that gives one|$BOARD:$BOARD_GROUP|640||u:$SYSOP:rw|root
ROWS

# Root keeps its powers for a log of its own, so nobody else may write it: an access list that
# lets the board in would let the board's log name what root makes, in root's folders too.
new_case "access list: a log of root's that the board may write is refused"
chown 0:0 .
put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
chown "0:$USERS" OPUS.LOG
chmod 644 OPUS.LOG
if setfacl -m "u:$BOARD:rw" OPUS.LOG 2>/dev/null; then
    take_snapshot
    run_touchlog OPUS.LOG
    check_failure_detail 75 23 "touchlog: OPUS.LOG: path/file access error: a log of root's that others may write (give it to the board's user)"
    check_unchanged
else
    say_skipped "SKIPPED $CASE: $SCRATCH keeps no access lists"
fi

new_case "capabilities that the parent kept across the change of user are given up"
if build_start_with; then
    chown "$BOARD:$BOARD_GROUP" .
    mkdir -m 755 ROOTONLY
    put_lines OPUS.LOG "$(record 'ROOTONLY\MADE.ZIP')"
    chown "$BOARD:$BOARD_GROUP" OPUS.LOG
    WRAP=("$START_WITH" keep-capabilities)
    run_touchlog OPUS.LOG
    WRAP=()
    check_failure 75 12
    check_absent ROOTONLY/MADE.ZIP
fi

finish
