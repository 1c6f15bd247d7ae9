#!/usr/bin/env bash
# The guard's holes that a board's user, or whoever may write the board's folder, could use: a
# group that root would lend the board's user, powers that a user's run was given, another file
# put under the temporary name just before the swap, a made upload that a umask left read-only,
# and a hard link that the user could have made into a folder of root's.
source "$(dirname "$0")/lib.sh"
allow_tracing  # some cases hold or fail a run with strace
SKIPPED=77

if [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED: users, groups and powers are the Linux host's"
    exit $SKIPPED
fi

# No root needed: the umask of the run is its own.
new_case "a made upload is writable by its owner whatever the umask"
put_lines OPUS.LOG "$(record NEW.ZIP)" "$(record NEW.ZIP)"
WRAP=(sh -c 'umask 0222 && exec "$@"' with-umask)
run_touchlog OPUS.LOG
check_success
check_lines OPUS.LOG "$(handled NEW.ZIP)" "$(handled NEW.ZIP)"
check "the made upload's mode" "$(stat -c %a NEW.ZIP)" 644
put_lines OPUS.LOG "$(record NEW.ZIP)"
run_touchlog OPUS.LOG
check_success
WRAP=()

if [ "$(id -u)" -ne 0 ]; then
    say_skipped "SKIPPED the cases as root: they need root, to make users and groups of their own"
    finish
    exit
fi
chmod 755 "$SCRATCH"
CASE=setup
make_user || exit $SKIPPED
BOARD=$MADE_USER
BOARD_GROUP=$(id -g "$BOARD")
MAIL_GROUP=42201  # a group that the board's user is not in, as the mail group of /var/mail

new_case "root lends the board's user no group that the user is not in"
mkdir -m 2775 SPOOL
chown "0:$MAIL_GROUP" SPOOL
put SPOOL/ann 'Ann'"'"'s mail'
chown "0:$MAIL_GROUP" SPOOL/ann
chmod 660 SPOOL/ann
# The user's own file of the mail group, as a mailbox is, made into the board's log.
put_lines SPOOL/bbs "$(record 'NEW.ZIP')" "$(record 'ann')"
chown "$BOARD:$MAIL_GROUP" SPOOL/bbs
chmod 660 SPOOL/bbs
take_snapshot
cd SPOOL
run_touchlog bbs
cd "$DIR"
check_failure_detail 75 23 "touchlog: bbs: path/file access error: a group that the log's owner is not in"
check_unchanged
# In a group of the user's own, the log is handled with the user's rights alone, which do not
# reach into the mail spool.
chown "$BOARD:$BOARD_GROUP" SPOOL/bbs
take_snapshot
cd SPOOL
run_touchlog bbs
cd "$DIR"
check_failure 75 9
check_unchanged

new_case "root acts only as an owner that the user database knows"
put_lines OPUS.LOG "$(record 'NEW.ZIP')"
chown 42202:42202 . OPUS.LOG
take_snapshot
run_touchlog OPUS.LOG
check_failure_detail 75 23 "touchlog: OPUS.LOG: path/file access error: an owner that the user database does not know"
check_unchanged

new_case "a user's run gives up the powers that it was given"
mkdir -m 700 ROOTONLY
put ROOTONLY/SECRET 'root alone'
chmod 600 ROOTONLY/SECRET
mkdir BOARD
put_lines BOARD/OPUS.LOG "$(record 'ROOT\SECRET')" "$(record 'ROOT\MADE.ZIP')"
ln -s ../ROOTONLY BOARD/ROOT
chown -hR "$BOARD:$BOARD_GROUP" BOARD
cd BOARD
WRAP=(setpriv --reuid="$BOARD" --regid="$BOARD_GROUP" --clear-groups
    --inh-caps +dac_override --ambient-caps +dac_override)
run_touchlog OPUS.LOG
WRAP=()
cd "$DIR"
check_failure 75 12
check_not_redated ROOTONLY/SECRET
check_absent ROOTONLY/MADE.ZIP

# A sysop of the board's group renames a file of its own onto the temporary name while the run
# is about to swap: strace holds the run at the swap for half a second, and the file comes once
# the copy is complete (not after a fixed time, which a loaded machine may reach before the run
# has made its copy, when the file is a leftover instead).
new_case "another file put under the temporary name before the swap is never made the log"
if ! strace -qq -o /dev/null -e trace=none true 2>/dev/null; then
    say_skipped "SKIPPED $CASE: strace cannot trace a program here"
else
    put UP.ZIP 'up'
    put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
    put_lines PLANTED 'the sysop'"'"'s own text'
    cp OPUS.LOG "$OUTPUT/old.log"
    once_copied "mv PLANTED 'OPUS.\$\$\$'" &
    planter=$!
    WRAP=(strace -qq -o /dev/null -e trace=renameat2 -e inject=renameat2:delay_enter=500000:when=1)
    run_touchlog OPUS.LOG
    WRAP=()
    wait "$planter"
    check "exit status" "$STATUS" 51
    check "the log" "$(cmp OPUS.LOG "$OUTPUT/old.log" && echo kept)" kept
    check_lines 'OPUS.$$$' 'the sysop'"'"'s own text'
fi

new_case "as root, an upload with another name in a folder that others may write is refused"
put_lines OPUS.LOG "$(record 'SHARED\UP.ZIP')"
put ROOTFILE 'root alone'
chmod 600 ROOTFILE
mkdir -m 775 SHARED
chown "0:$BOARD_GROUP" SHARED
ln ROOTFILE SHARED/UP.ZIP
run_touchlog OPUS.LOG
check_failure_detail 75 12 "touchlog: SHARED\\UP.ZIP (line 1 of OPUS.LOG): path/file access error: a file with other names, in a folder that others may write"
check_not_redated ROOTFILE
# The same file with one name is root's to re-date.
rm SHARED/UP.ZIP && mv ROOTFILE SHARED/UP.ZIP
run_touchlog OPUS.LOG
check_success

finish
