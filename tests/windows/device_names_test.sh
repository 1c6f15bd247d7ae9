#!/usr/bin/env bash
# Names that lead into Windows' device namespace are refused before anything is opened, in every
# spelling, so that a program that listens on a named pipe never sees touchlog as a client; the
# untouched spelling of a drive path is a plain name of a file.
source "$(dirname "$0")/windows_lib.sh"

# The spelling of the pipe's name, with PIPE where its own name goes.
while IFS= read -r spelling; do
    new_case "a pipe named $spelling, as the log and as an upload"
    has_tool pipe_server || continue
    pipe=touchlog-$$-$CASES
    name=${spelling/PIPE/$pipe}
    "$TOOLS/pipe_server" "$pipe" "$OUTPUT/ready" "$OUTPUT/stop" >"$OUTPUT/server" 2>&1 &
    server=$!
    wait_for_file "$OUTPUT/ready"
    run_touchlog "$name"
    check_failure 75 3
    check "files" "$(ls)" ""
    put_lines OPUS.LOG 'before' "$(record "$name")"
    run_touchlog OPUS.LOG
    check_failure 75 12
    check_lines OPUS.\$\$\$ 'before'
    touch "$OUTPUT/stop"
    wait "$server"
    check "the pipe server, which must have seen no client" "$?" 0
done <<'ROWS'
\\.\pipe\PIPE
//./pipe/PIPE
\/.\pipe\PIPE
\??\pipe\PIPE
//?/pipe/PIPE
\\?\pipe\PIPE
\\?\GLOBALROOT\Device\NamedPipe\PIPE
\\?\UNC\localhost\pipe\PIPE
\\localhost\pipe\PIPE
ROWS

new_case "a log named by its untouched drive path"
# A drive of the case's own, so that the temporary log's name stays inside the case's folder.
drive="$WINEPREFIX/dosdevices/t:"
if [ -e "$drive" ] || [ -L "$drive" ]; then
    say_skipped "SKIPPED $CASE: the drive T: is taken in $WINEPREFIX"
else
    ln -s "$DIR" "$drive"
    put UP.ZIP 'up'
    put_lines OPUS.LOG 'first' "$(record 'UP.ZIP')"
    run_touchlog '\\?\T:\OPUS.LOG'
    check_success
    check_lines OPUS.LOG 'first' "$(handled 'UP.ZIP')"
    check_absent OPUS.\$\$\$
    rm "$drive"
fi

finish
