#!/usr/bin/env bash
# Names in a folder that other users can write to, and names in the log, never make touchlog
# write where the board's own user could not: links are not followed into new files, a stale
# temporary name never has another file emptied, and root acts with the log owner's rights.
source "$(dirname "$0")/lib.sh"

# name | how the case is made | the failure number | its location | where it holds
# VICTIM is another file of the folder, which must come through unchanged. Wine follows the
# host's symbolic links without a word to the program, where Windows shows its own links as
# reparse points, which are refused; so links are tested on Linux only.
while IFS='|' read -r name make number location targets; do
    new_case "$name"
    holds_on "$targets" || continue
    put VICTIM 'another file\r\n'
    put UP.ZIP 'up'
    put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
    eval "$make"
    take_snapshot
    run_touchlog OPUS.LOG
    check_failure "$number" "$location"
    check_unchanged
done <<'ROWS'
a log that is a link to the real one|mv OPUS.LOG REAL.LOG; ln -s REAL.LOG OPUS.LOG|75|3|posix
a temporary name linked to another file|ln -s VICTIM OPUS.\$\$\$|75|9|posix
a temporary name linked to a file to be made|ln -s NEW.FILE OPUS.\$\$\$|75|9|posix
a temporary name that is another name of another file|ln VICTIM OPUS.\$\$\$|75|26|posix windows
ROWS

# name | how the upload is made | the upload's name | the failure number | where it holds
# Nothing may be created, so the folder must be as it was.
while IFS='|' read -r name make upload number targets; do
    new_case "upload: $name"
    holds_on "$targets" || continue
    eval "$make"
    put_lines OPUS.LOG 'first' "$(record "$upload")"
    cp OPUS.LOG "$OUTPUT/old.log"
    take_snapshot
    run_touchlog OPUS.LOG
    check_failure "$number" 12
    rm -f OPUS.\$\$\$
    check_unchanged
done <<'ROWS'
a link to nothing in the folder|ln -s MADE.ZIP X.ZIP|X.ZIP|75|posix windows
a link to nothing elsewhere|mkdir FILES; ln -s ../NOWHERE/X.ZIP FILES/X.ZIP|FILES\X.ZIP|75|posix
a link that leads to itself|ln -s X.ZIP X.ZIP|X.ZIP|76|posix
a folder's link that leads to itself|ln -s LOOP LOOP|LOOP\X.ZIP|76|posix
a folder's name that leads nowhere|:|NOFILES\|76|posix windows
a folder's name|mkdir NOFILES|NOFILES\|75|posix windows
ROWS

new_case "records that name the log or its copy are marked, and the log is not stuck"
put_lines OPUS.LOG 'first' "$(record OPUS.LOG)" "$(record opus.\$\$\$)" 'last'
run_touchlog OPUS.LOG
check_success
check_lines OPUS.LOG 'first' "$(handled OPUS.LOG)" "$(handled opus.\$\$\$)" 'last'
check "files" "$(ls)" "OPUS.LOG"
run_touchlog OPUS.LOG
check_success

new_case "a copy left behind by a failure is no more open than the log"
if posix_only "no permission bits"; then
    put RO.ZIP 'ro'
    chmod 444 RO.ZIP
    put_lines OPUS.LOG 'first' "$(record RO.ZIP)"
    chmod 600 OPUS.LOG
    (umask 000 && run_touchlog OPUS.LOG)
    check "the copy's mode" "$(stat -c %a OPUS.\$\$\$)" 600
fi

new_case "as root, the log owner's rights"
if [ "$(id -u)" -ne 0 ] || [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED $CASE: needs root on Linux"
else
    chmod 755 "$SCRATCH"
    chown nobody:nogroup .
    mkdir ROOTONLY
    put_lines OPUS.LOG "$(record NEW.ZIP)" "$(record 'ROOTONLY\MADE.ZIP')"
    chown nobody:nogroup OPUS.LOG
    run_touchlog OPUS.LOG
    check_failure 75 12
    check_absent ROOTONLY/MADE.ZIP
    check "the upload made for the board" "$(stat -c %U:%G NEW.ZIP)" "nobody:nogroup"
    check "the copy" "$(stat -c %U:%G OPUS.\$\$\$)" "nobody:nogroup"

    # The kernel's settings are out of the board's reach too; in a namespace of its own, so that
    # the machine's setting stays whatever happens.
    if unshare --uts true 2>/dev/null; then
        put_lines OPUS.LOG "$(record /proc/sys/kernel/domainname)"
        chown nobody:nogroup OPUS.LOG
        WRAP=(unshare --uts sh -c 'domainname board.example; "$@"; s=$?; domainname; exit $s' in-own-namespace)
        run_touchlog OPUS.LOG
        WRAP=()
        check "exit status" "$STATUS" 75
        check "the setting afterwards" "$OUT" $'board.example\n'
    else
        say_skipped "SKIPPED $CASE, the kernel's settings: no UTS namespace can be had here"
    fi
fi

finish
