#!/usr/bin/env bash
# Each failure the file system can really produce: the right line and status, and the log
# either untouched or completely replaced, never lost.
source "$(dirname "$0")/lib.sh"

new_case "a missing log: 53, nothing created"
run_touchlog NOTHERE.LOG
check_failure 53 3
check "files" "$(ls)" ""

new_case "a log in a missing folder: 76"
run_touchlog 'C:\NOPE\OPUS.LOG'
check_failure 76 3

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
check_failure 75 12
chmod 644 RO.ZIP
run_touchlog OPUS.LOG
check_success
check_lines OPUS.LOG "$(handled RO.ZIP)"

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
    echo "SKIPPED descriptor limits: the sanitizers' runtime needs descriptors of its own"
elif posix_only "Wine itself needs more descriptors than the limits leave"; then
    new_case "no descriptor left for the temporary log: 67 at its create"
    put_lines OPUS.LOG 'x'
    WRAP=("${WITH_STANDARD_FDS_ONLY[@]}" prlimit --nofile=4)
    run_touchlog OPUS.LOG
    check_failure 67 9
    check_lines OPUS.LOG 'x'
    check_absent OPUS.\$\$\$

    new_case "no descriptor left for an upload: 67 at its open"
    put UP.ZIP 'up'
    put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
    WRAP=("${WITH_STANDARD_FDS_ONLY[@]}" prlimit --nofile=5)
    run_touchlog OPUS.LOG
    check_failure 67 12
    check_lines OPUS.LOG 'first' "$(record UP.ZIP)"
    check_not_redated UP.ZIP
    WRAP=()
fi

new_case "a read-only log is kept, with the complete new log beside it"
put UP.ZIP 'up'
put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
chmod 444 OPUS.LOG
run_touchlog OPUS.LOG
check_lines OPUS.LOG 'first' "$(record UP.ZIP)"
if [ "$TARGET" == windows ]; then
    # Windows refuses a read-only log as it opens it, before anything is re-dated or made.
    check_failure 75 3
    check_absent OPUS.\$\$\$
    check_not_redated UP.ZIP
else
    check_failure 75 20
    check_lines OPUS.\$\$\$ 'first' "$(handled UP.ZIP)"
fi

finish
