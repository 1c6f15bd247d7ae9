#!/usr/bin/env bash
# Each failure the file system can really produce: the right line and status, and the log
# either untouched or completely replaced, never lost.
source "$(dirname "$0")/lib.sh"

new_case "a missing log: 53, nothing created"
run_touchlog NOTHERE.LOG
check_failure_detail 53 3 'touchlog: NOTHERE.LOG: file not found'
check "files" "$(ls)" ""

new_case "a log in a missing folder: 76"
run_touchlog 'NOPE\OPUS.LOG'
check_failure_detail 76 3 'touchlog: NOPE\OPUS.LOG: path not found'

new_case "a record that fails names its upload and its line, on every run until it is mended"
put FILES/A.ZIP 'a'
put FILES/C.ZIP 'c'
put_lines OPUS.LOG '+ 21 Dec 22:00:01 OPUS Begin, board up for the night' \
    "$(record 'FILES\A.ZIP')" "$(record 'FILES\NOPE\B.ZIP')" "$(record 'FILES\C.ZIP')"
cp OPUS.LOG "$OUTPUT/old.log"
for night in 1 2; do
    run_touchlog OPUS.LOG
    check_failure_detail 76 12 'touchlog: FILES\NOPE\B.ZIP (line 3 of OPUS.LOG): path not found'
    check "the log after night $night" "$(cmp OPUS.LOG "$OUTPUT/old.log" && echo kept)" kept
    check_redated FILES/A.ZIP
    check_not_redated FILES/C.ZIP
    touch -d "$PAST" FILES/A.ZIP
done
mkdir FILES/NOPE
run_touchlog OPUS.LOG
check_success
check_lines OPUS.LOG '+ 21 Dec 22:00:01 OPUS Begin, board up for the night' \
    "$(handled 'FILES\A.ZIP')" "$(handled 'FILES\NOPE\B.ZIP')" "$(handled 'FILES\C.ZIP')"
check_redated FILES/C.ZIP
check_file FILES/NOPE/B.ZIP ''

# name | how the case is made | the detail line after the failure line | failure number |
# location | where it holds
while IFS='|' read -r name make detail number location targets; do
    new_case "the detail line: $name"
    holds_on "$targets" || continue
    eval "$make"
    run_touchlog OPUS.LOG
    check_failure_detail "$number" "$location" "$detail"
done <<'ROWS'
a read-only temporary name|put_lines OPUS.LOG x; put OPUS.\$\$\$ ro; chmod 444 OPUS.\$\$\$|touchlog: OPUS.$$$: path/file access error: read-only|75|9|posix windows
a record without a name|put_lines OPUS.LOG a b "$(record '')"|touchlog: line 3 of OPUS.LOG: bad file name|64|12|posix windows
a line over 255 bytes counts once for each piece|put_lines OPUS.LOG "$(printf 'x%.0s' {1..300})" "$(record 'NOPE\UP.ZIP')"|touchlog: NOPE\UP.ZIP (line 3 of OPUS.LOG): path not found|76|12|posix windows
control bytes in a name never reach the terminal|put_lines OPUS.LOG "$(record $'NOPE\x1b[2J\a\\UP.ZIP')"|touchlog: NOPE?[2J?\UP.ZIP (line 1 of OPUS.LOG): path not found|76|12|posix
ROWS

# name | what the upload name is | the failure number | its location | where it holds
while IFS='|' read -r name make number location targets; do
    new_case "upload: $name"
    holds_on "$targets" || continue
    eval "$make"
    put_lines OPUS.LOG 'before' "$(record "$UPLOAD")" 'after'
    cp OPUS.LOG old.log
    take_snapshot
    run_touchlog OPUS.LOG
    check_failure "$number" "$location"
    # The temporary log holds the lines before the record; all else is as it was.
    check_lines OPUS.\$\$\$ 'before'
    rm OPUS.\$\$\$
    check_unchanged
done <<'ROWS'
read-only file|put RO.ZIP 'ro'; chmod 444 RO.ZIP; UPLOAD=RO.ZIP|75|12|posix windows
a folder|mkdir -p DIR.ZIP; UPLOAD=DIR.ZIP|75|12|posix windows
a missing folder|UPLOAD='C:\MISSING\UP.ZIP'|76|12|posix windows
an empty name|UPLOAD=''|64|12|posix windows
a fifo, which must not block|mkfifo PIPE.ZIP; UPLOAD=PIPE.ZIP|75|12|posix
a device|UPLOAD=/dev/null|75|12|posix
a terminal|UPLOAD=/dev/tty|75|12|posix
the null device|UPLOAD=NUL|75|12|windows
the console, which must not wait for a key|UPLOAD='con.txt'|75|12|windows
a serial port|UPLOAD='C:\BBS\COM1:'|75|12|windows
a printer|UPLOAD=lpt1|75|12|windows
a port with a superscript digit|UPLOAD=$'COM\xb9'|75|12|windows
ROWS

new_case "a read-only upload fails the same way on every run until it is writable"
put RO.ZIP 'ro'
chmod 444 RO.ZIP
put_lines OPUS.LOG "$(record RO.ZIP)"
run_touchlog OPUS.LOG
run_touchlog OPUS.LOG
check_failure_detail 75 12 'touchlog: RO.ZIP (line 1 of OPUS.LOG): path/file access error: read-only'
chmod 644 RO.ZIP
run_touchlog OPUS.LOG
check_success
check_lines OPUS.LOG "$(handled RO.ZIP)"

new_case "as root, an upload that root copied in, which the board's user may not write"
if [ "$(id -u)" -ne 0 ] || [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED $CASE: needs root on Linux"
else
    chmod 755 "$SCRATCH"
    put FILES/GAME.ZIP 'game'
    put_lines OPUS.LOG "$(record 'FILES\GAME.ZIP')"
    make_user && chown -R "$MADE_USER:" .
    chown 0:0 FILES/GAME.ZIP  # 644, root's own
    run_touchlog OPUS.LOG
    check_failure_detail 75 12 "touchlog: FILES\\GAME.ZIP (line 1 of OPUS.LOG): path/file access error: another user's file"
    check_not_redated FILES/GAME.ZIP
fi

# name | how the log is made | the failure number | its location | where it holds
while IFS='|' read -r name make number location targets; do
    new_case "log: $name"
    holds_on "$targets" || continue
    LOG=OPUS.LOG
    eval "$make"
    take_snapshot
    run_touchlog "$LOG"
    check_failure "$number" "$location"
    check_unchanged
done <<'ROWS'
a folder|mkdir OPUS.LOG|75|3|posix windows
named like its temporary log|LOG=OPUS.\$\$\$; put_lines "$LOG" "$(record X)"|75|8|posix windows
its temporary name links to it|put_lines OPUS.LOG "$(record X)"; ln -s OPUS.LOG OPUS.\$\$\$|75|8|posix windows
its temporary name is a hard link to it|put_lines OPUS.LOG "$(record X)"; ln OPUS.LOG OPUS.\$\$\$|75|8|posix windows
its temporary name is read-only|put_lines OPUS.LOG "$(record X)"; put OPUS.\$\$\$ 'ro'; chmod 444 OPUS.\$\$\$|75|9|posix windows
a name longer than 127|LOG=$(printf 'L%.0s' {1..124}); put_lines "$LOG" 'x'|64|2|posix windows
a fifo, which must not block|mkfifo OPUS.LOG|75|3|posix
a device|LOG=/dev/zero|75|3|posix
the console, which must not wait for a key|LOG=CON|75|3|windows
a device with an extension|LOG=nul.log|75|3|windows
ROWS

new_case "descriptor limits"
if [ -n "${TOUCHLOG_SANITIZED:-}" ]; then
    say_skipped "SKIPPED descriptor limits: the sanitizers' runtime needs descriptors of its own"
elif posix_only "Wine itself needs more descriptors than the limits leave"; then
    new_case "no descriptor left for the temporary log: 67 at its create"
    put_lines OPUS.LOG 'x'
    WRAP=("${WITH_STANDARD_FDS_ONLY[@]}" prlimit --nofile=5)
    run_touchlog OPUS.LOG
    check_failure 67 9
    check_lines OPUS.LOG 'x'
    check_absent OPUS.\$\$\$

    new_case "no descriptor left for an upload: 67 at its open"
    put UP.ZIP 'up'
    put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
    WRAP=("${WITH_STANDARD_FDS_ONLY[@]}" prlimit --nofile=6)
    run_touchlog OPUS.LOG
    check_failure 67 12
    check_lines OPUS.LOG 'first' "$(record UP.ZIP)"
    check_not_redated UP.ZIP
    WRAP=()
fi

# On Windows the permission bits are the read-only attribute.
new_case "a read-only log is refused before anything is dated, and handled once it is writable"
put UP.ZIP 'up'
put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
chmod 444 OPUS.LOG
take_snapshot
for attempt in 1 2; do
    run_touchlog OPUS.LOG
    check_failure 75 3
    check_unchanged
done
chmod 644 OPUS.LOG
run_touchlog OPUS.LOG
check_success
check_lines OPUS.LOG 'first' "$(handled UP.ZIP)"
check_redated UP.ZIP
check_absent OPUS.\$\$\$

new_case "a copy left by a failed run is its owner's alone, and the next run takes it over"
if posix_only "no permission bits"; then
    put UP.ZIP 'up'
    put RO.ZIP 'ro'
    chmod 444 RO.ZIP
    put_lines OPUS.LOG 'first' "$(record UP.ZIP)" "$(record RO.ZIP)"
    chmod 640 OPUS.LOG
    run_touchlog OPUS.LOG
    check_failure 75 12
    check "the copy's mode" "$(stat -c %a OPUS.\$\$\$)" 600
    chmod 644 RO.ZIP
    run_touchlog OPUS.LOG
    check_success
    check_lines OPUS.LOG 'first' "$(handled UP.ZIP)" "$(handled RO.ZIP)"
    check "the log's mode" "$(stat -c %a OPUS.LOG)" 640
fi

finish
