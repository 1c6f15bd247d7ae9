#!/usr/bin/env bash
# The nightly job's own words: with --keep-going a record whose upload fails costs only itself,
# is reported and stays for the next night, and the uploads before it are dated once; with
# --dry-run the run says what it would do with each new record and changes nothing.
source "$(dirname "$0")/lib.sh"

new_case "--keep-going: a bad record between two good ones"
put FILES/A.ZIP 'a'
put FILES/C.ZIP 'c'
put_lines OPUS.LOG 'first' "$(record 'FILES\A.ZIP')" "$(record 'FILES\NOPE\B.ZIP')" \
    "$(record 'FILES\C.ZIP')" 'last'
run_touchlog --keep-going OPUS.LOG
check "exit status" "$STATUS" 76
check_console 76 12
check "the detail line" "${ERR#*$STREAM_NEWLINE}" \
    "touchlog: FILES\\NOPE\\B.ZIP (line 3 of OPUS.LOG): path not found$STREAM_NEWLINE"
check_lines OPUS.LOG 'first' "$(handled 'FILES\A.ZIP')" "$(record 'FILES\NOPE\B.ZIP')" \
    "$(handled 'FILES\C.ZIP')" 'last'
check_redated FILES/A.ZIP
check_redated FILES/C.ZIP
check_absent OPUS.\$\$\$
# The next night the bad record alone is tried again; the others are not dated again.
touch -d "$PAST" FILES/A.ZIP FILES/C.ZIP
run_touchlog --keep-going OPUS.LOG
check_failure 76 12
check_not_redated FILES/A.ZIP
check_not_redated FILES/C.ZIP
# Once mended, it is handled like any other.
mkdir FILES/NOPE
run_touchlog --keep-going OPUS.LOG
check_success
check_lines OPUS.LOG 'first' "$(handled 'FILES\A.ZIP')" "$(handled 'FILES\NOPE\B.ZIP')" \
    "$(handled 'FILES\C.ZIP')" 'last'
check_file FILES/NOPE/B.ZIP ''

new_case "--keep-going: every bad record is reported, and the status is the first one's"
put UP.ZIP 'up'
put RO.ZIP 'ro'
chmod 444 RO.ZIP
put_lines OPUS.LOG "$(record RO.ZIP)" "$(record UP.ZIP)" "$(record '')" "$(record 'NOPE\X.ZIP')"
run_touchlog --keep-going OPUS.LOG
check "exit status" "$STATUS" 75
check "the failure lines" "$(grep -c '^Error' <<<"$ERR")" 3
check "the detail lines" "$(grep '^touchlog: ' <<<"$ERR" | tr -d '\r')" \
    "touchlog: RO.ZIP (line 1 of OPUS.LOG): path/file access error: read-only
touchlog: line 3 of OPUS.LOG: bad file name
touchlog: NOPE\\X.ZIP (line 4 of OPUS.LOG): path not found"
check_lines OPUS.LOG "$(record RO.ZIP)" "$(handled UP.ZIP)" "$(record '')" "$(record 'NOPE\X.ZIP')"
check_redated UP.ZIP

new_case "--keep-going: a failure of the log or its copy still ends the run"
put UP.ZIP 'up'
put_lines OPUS.LOG "$(record UP.ZIP)"
put 'OPUS.$$$' 'read-only leftover'
chmod 444 'OPUS.$$$'
run_touchlog --keep-going OPUS.LOG
check_failure 75 9
check_lines OPUS.LOG "$(record UP.ZIP)"
check_not_redated UP.ZIP

new_case "--keep-going is the option whatever file has the whole name"
put_lines './--keep-going OPUS.LOG' "$(record 'NOPE\X.ZIP')"
put_lines OPUS.LOG 'the other log'
run_touchlog --keep-going OPUS.LOG
check_success
check_lines OPUS.LOG 'the other log'
check_lines './--keep-going OPUS.LOG' "$(record 'NOPE\X.ZIP')"

new_case "--keep-going alone is a failure, never a good night"
put_lines OPUS.LOG 'x'
take_snapshot
run_touchlog --keep-going
check_failure 53 41
check_unchanged

# A board with every kind of record: a dry run's lines say what a run would do with each, and
# touch nothing, not even a date; the run itself then does just that. Without --keep-going the
# run ends at the first record that fails, and the dry run says that it reaches none after it.
new_case "--dry-run: one line a new record, and nothing changed"
put FILES/A.ZIP 'a'
put EMPTY.ZIP ''
put RO.ZIP 'ro'
chmod 444 RO.ZIP
mkdir DIR
put_lines OPUS.LOG 'first' "$(record 'FILES\A.ZIP')" "$(handled 'FILES\OLD.ZIP')" \
    "$(record 'files\new.zip')" "$(record 'FILES\NEW.ZIP')" "$(record EMPTY.ZIP)" \
    "$(record 'opus.$$$')" "$(record RO.ZIP)" "$(record DIR)" "$(record 'NOPE\X.ZIP')" \
    "$(record '')" "$(record OPUS.LOG)" 'last'
take_snapshot
BEFORE_THE_FAILURE='line 2: FILES\A.ZIP: re-date
line 4: files\new.zip: create empty
line 5: FILES\NEW.ZIP: re-date
line 6: EMPTY.ZIP: re-date
line 7: opus.$$$: mark only: the log or its temporary log
line 8: RO.ZIP: 75 path/file access error: read-only'
for options in "--dry-run" "--dry-run --keep-going" "--keep-going --dry-run"; do
    run_touchlog $options OPUS.LOG
    check "exit status of $options" "$STATUS" 75
    check "console" "$ERR" ""
    if [ "$options" == --dry-run ]; then
        check "what $options says" "$(tr -d '\r' <<<"$OUT")" "$BEFORE_THE_FAILURE
line 9: DIR: not reached
line 10: NOPE\X.ZIP: not reached
line 11: not reached
line 12: OPUS.LOG: not reached"
    else
        check "what $options says" "$(tr -d '\r' <<<"$OUT")" "$BEFORE_THE_FAILURE
line 9: DIR: 75 path/file access error: a folder
line 10: NOPE\X.ZIP: 76 path not found
line 11: 64 bad file name
line 12: OPUS.LOG: mark only: the log or its temporary log"
    fi
    check_unchanged
done
# The run ends where the dry run said: the uploads before the failure re-dated, none after it.
run_touchlog --verbose OPUS.LOG
check "exit status of the run" "$STATUS" 75
check "what the run did" "$(tr -d '\r' <<<"$OUT")" "$BEFORE_THE_FAILURE"
check "the uploads made" "$(ls FILES)" "$(printf 'A.ZIP\nnew.zip')"
check_absent 'opus.$$$'
run_touchlog --keep-going OPUS.LOG
check "exit status of the run that goes on" "$STATUS" 75
check_lines OPUS.LOG 'first' "$(handled 'FILES\A.ZIP')" "$(handled 'FILES\OLD.ZIP')" \
    "$(handled 'files\new.zip')" "$(handled 'FILES\NEW.ZIP')" "$(handled EMPTY.ZIP)" \
    "$(handled 'opus.$$$')" "$(record RO.ZIP)" "$(record DIR)" "$(record 'NOPE\X.ZIP')" \
    "$(record '')" "$(handled OPUS.LOG)" 'last'

new_case "--dry-run: a board that a run would handle whole says so with status 0"
put UP.ZIP 'up'
put_lines OPUS.LOG "$(record UP.ZIP)"
run_touchlog --dry-run OPUS.LOG
check "exit status" "$STATUS" 0
check "what it says" "$(tr -d '\r' <<<"$OUT")" 'line 1: UP.ZIP: re-date'
check_lines OPUS.LOG "$(record UP.ZIP)"
check_absent 'OPUS.$$$'
check_not_redated UP.ZIP

new_case "--dry-run: a log that a run could not open fails as the run would"
run_touchlog --dry-run NOTHERE.LOG
check_failure_detail 53 3 'touchlog: NOTHERE.LOG: file not found'

if [ "$(id -u)" -ne 0 ] || [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED the dry run as root: it needs root on Linux, to take a board user's identity"
    finish
    exit
fi
# As root, the dry run looks with the log owner's rights, as the run would.
new_case "--dry-run as root: the board user's rights, and no lock or lease left"
make_user
chmod 755 "$SCRATCH"
put FILES/A.ZIP 'a'
put FILES/ROOT.ZIP 'root'
put_lines OPUS.LOG "$(record 'FILES\A.ZIP')" "$(record 'FILES\ROOT.ZIP')" "$(record 'ROOTONLY\X.ZIP')"
chown -R "$MADE_USER:" OPUS.LOG FILES .
chown 0:0 FILES/ROOT.ZIP
mkdir -m 700 ROOTONLY
take_snapshot
run_touchlog --dry-run --keep-going OPUS.LOG
check "exit status" "$STATUS" 75
check "what it says" "$(tr -d '\r' <<<"$OUT")" "line 1: FILES\\A.ZIP: re-date
line 2: FILES\\ROOT.ZIP: 75 path/file access error: another user's file
line 3: ROOTONLY\\X.ZIP: 75 path/file access error: a folder that the run's user may not enter"
check_unchanged
check "locks left" "$(grep -c "$(stat -c %i OPUS.LOG)" /proc/locks)" 0

finish
