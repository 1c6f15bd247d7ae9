#!/usr/bin/env bash
# The log is read as DOS text and replaced by a clean copy; nothing else in the folder changes.
source "$(dirname "$0")/lib.sh"

# name | the log | the log after the run
check_log_rows "framing: " <<'ROWS'
crlf lines|one\r\ntwo\r\n|one\r\ntwo\r\n
empty log||
last line without line end|one\r\ntwo|one\r\ntwo\r\n
lone cr|one\rtwo\r|one\r\ntwo\r\n
surplus lfs|one\r\n\n\ntwo\r\n|one\r\ntwo\r\n
lf is data|one\ntwo\r\n|one\ntwo\r\n
cr after lf is data|one\n\rtwo\r\n|one\n\rtwo\r\n
empty lines|\r\n\r\nx\r\n|\r\n\r\nx\r\n
binary bytes|\x01\x00\x80\xff\t\r\n|\x01\x00\x80\xff\t\r\n
ROWS

new_case "long lines are cut at 255 bytes"
a254=$(printf 'a%.0s' {1..254})
b255=$(printf 'b%.0s' {1..255})
c300=$(printf 'c%.0s' {1..300})
put OPUS.LOG "$a254\r\n$b255\r\n$c300\r\n"
run_touchlog OPUS.LOG
check_success
check_file OPUS.LOG "$a254\r\n$b255\r\n${c300:0:255}\r\n${c300:255}\r\n"

new_case "a log longer than many blocks, with no records, touches nothing else"
for i in $(seq 1 500); do printf 'line %s of a log with no upload records\r\n' "$i"; done >OPUS.LOG
cp OPUS.LOG expected
put OTHER.ZIP 'zip'
take_snapshot
run_touchlog OPUS.LOG
check_success
check "the log" "$(cmp OPUS.LOG expected && echo same)" "same"
check_not_redated OTHER.ZIP
check "files" "$(ls)" "$(printf 'OPUS.LOG\nOTHER.ZIP\nexpected')"

new_case "a run with nothing new to mark leaves the log itself alone, as tail -f follows it"
put UP.ZIP 'up'
put OPUS.LOG "$(record UP.ZIP)\r\na lone cr\rends a line\r\n"
run_touchlog OPUS.LOG
check_success
touch -d "$PAST" OPUS.LOG UP.ZIP
take_snapshot
inode=$(stat -c %i OPUS.LOG)
run_touchlog OPUS.LOG
check_success
check_unchanged
check "the log's file" "$(stat -c %i OPUS.LOG)" "$inode"

new_case "leading blanks are dropped, words are joined by one blank"
put 'MY LOG.TXT' 'x\r\n'
run_touchlog '' '  MY' 'LOG.TXT'
check_success
check_file 'MY LOG.TXT' 'x\r\n'
check_absent 'MY LOG.$$$'

new_case "a log in a folder with a blank, in double quotes, as a shell or cmd.exe is given it"
put 'my board/UP.ZIP' 'up'
put_lines 'my board/OPUS.LOG' "$(record 'my board\UP.ZIP')"
if [ "$TARGET" == posix ]; then
    run_program sh -c "$(printf '%q' "$TOUCHLOG") \"my board/OPUS.LOG\""
elif [ -n "${TOUCHLOG_EXE:-}" ]; then
    # The line as a sysop types it at the prompt; Wine shows the host's / as drive Z:.
    printf '@"Z:%s" "my board\\OPUS.LOG"\r\n' "${TOUCHLOG_EXE//\//\\}" >RUN.BAT
    run_program "$TOUCHLOG_WINE" cmd /c RUN.BAT
fi
if [ "$TARGET" == posix ] || [ -n "${TOUCHLOG_EXE:-}" ]; then
    check_success
    check_lines 'my board/OPUS.LOG' "$(handled 'my board\UP.ZIP')"
    check_redated 'my board/UP.ZIP'
else
    say_skipped "SKIPPED $CASE: TOUCHLOG_EXE and TOUCHLOG_WINE do not say how to start cmd.exe"
fi

new_case "a name without a dot gets .\$\$\$ for the temporary log"
put OPUSLOG 'x\r'
mkdir OPUSLOG.\$\$\$  # the temporary name is in use by a folder: the run shows which name it took
run_touchlog OPUSLOG
check_failure 75 9
check_file OPUSLOG 'x\r'

new_case "the first dot counts even in a folder name"
put BBS.1/OPUS.LOG 'x\r\n'
run_touchlog BBS.1/OPUS.LOG
check_success
check_file BBS.1/OPUS.LOG 'x\r\n'
check_absent BBS.\$\$\$
put RO.ZIP 'ro'
chmod a-w RO.ZIP
put BBS.1/OPUS.LOG "x\r\n$(record RO.ZIP)\r\n"
run_touchlog BBS.1/OPUS.LOG
check_failure 75 12
check_file BBS.\$\$\$ 'x\r\n'

new_case "the new log keeps the log's permissions"
if posix_only "no permission bits"; then
    put OPUS.LOG 'x\r\n'
    chmod 0640 OPUS.LOG
    run_touchlog OPUS.LOG
    check "mode" "$(stat -c %a OPUS.LOG)" 640
    if [ "$(id -u)" -eq 0 ]; then
        # Root keeps the group of its own log, and acts as the owner of another's, which must
        # be able to write the folder.
        chown root:nogroup OPUS.LOG
        run_touchlog OPUS.LOG
        check_success
        check "group, kept when root runs it" "$(stat -c '%U:%G %a' OPUS.LOG)" "root:nogroup 640"
        chmod 755 "$SCRATCH"
        chown nobody:nogroup . OPUS.LOG
        run_touchlog OPUS.LOG
        check_success
        check "owner, kept when root runs it" "$(stat -c '%U:%G %a' OPUS.LOG)" "nobody:nogroup 640"
    fi
fi

new_case "a second run changes nothing"
put OPUS.LOG "head\r\n$(record UP.ZIP)\r\n$(record NEW.ZIP)\r\ntail"
put UP.ZIP 'data'
run_touchlog OPUS.LOG
check_success
cp OPUS.LOG first
touch -d "$PAST" UP.ZIP NEW.ZIP
run_touchlog OPUS.LOG
check_success
check "the log" "$(cmp OPUS.LOG first && echo same)" "same"
check_not_redated UP.ZIP
check_not_redated NEW.ZIP

finish
