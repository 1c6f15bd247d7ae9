#!/usr/bin/env bash
# The leading words of the command text that are touchlog's options are options, whatever files
# the board user names like them: a file named like an option, with the rest of the text, never
# turns a dry run into a run. "--" ends the options, and a log whose name begins with "-" is named
# after it or as ./-x. Options with no log after them, as from a nightly line whose variable is
# empty, are a failure, never a good night.
source "$(dirname "$0")/lib.sh"
EMPTY=""  # a nightly line's variable that nobody set

# The board of every case: a log with one record, its upload in the past, and beside it whatever
# the row makes.
board() {
    put UP.ZIP 'up'
    put_lines OPUS.LOG "$(record UP.ZIP)"
}

# name | what the row adds to the board | the arguments | exit status | failure's location, or -
# for none | what standard output holds (a printf format) | where it holds
while IFS='|' read -r name make arguments status location output targets; do
    new_case "option words: $name"
    holds_on "$targets" || continue
    board
    eval "$make"
    take_snapshot
    eval "run_touchlog $arguments"
    check "exit status" "$STATUS" "$status"
    if [ "$location" == - ]; then
        check "console" "$ERR" ""
    else
        check_console "$status" "$location"
    fi
    check "standard output" "$(tr -d '\r' <<<"$OUT")" "$(printf "$output")"
    check_unchanged
done <<'ROWS'
one argument of an option and a log, beside a file of that whole name|put_lines './--dry-run OPUS.LOG' "$(record UP.ZIP)"|'--dry-run OPUS.LOG'|0|-|line 1: UP.ZIP: re-date|posix windows
an option and a log in a folder named like the option and a drive|mkdir -p './--dry-run C:'; put_lines './--dry-run C:/OPUS.LOG' "$(record UP.ZIP)"|--dry-run C:/OPUS.LOG|76|3||posix
the option alone, beside a file of its name|put_lines ./--dry-run "$(record UP.ZIP)"|--dry-run|53|41||posix windows
an option and an empty variable, unquoted|:|--keep-going $EMPTY|53|41||posix windows
an option and an empty variable, quoted|:|--keep-going "$EMPTY"|53|41||posix windows
two options and nothing after them|:|--dry-run --keep-going|53|41||posix windows
the end of the options alone|:|--|53|41||posix windows
a word that is no option is part of the log's name|:|--dry-rnu OPUS.LOG|53|3||posix windows
an option after the log's name is part of it|:|OPUS.LOG --dry-run|53|3||posix windows
the end of the options, then a dry run of a log named like an option|put_lines ./--keep-going "$(record UP.ZIP)"|--dry-run -- --keep-going|0|-|line 1: UP.ZIP: re-date|posix windows
ROWS

# Options with no log say so on the detail line.
new_case "options with no log: the detail line"
board
run_touchlog --keep-going
check_failure_detail 53 41 'touchlog: file not found: no log named after the options'

# A log named like an option is handled as a log when it is named after -- or as ./-x.
for arguments in "-- --keep-going" "./--keep-going" "--keep-going -- --keep-going"; do
    new_case "a log named like an option: touchlog $arguments"
    put UP.ZIP 'up'
    put_lines ./--keep-going 'first' "$(record UP.ZIP)"
    run_touchlog $arguments
    check_success
    check_lines ./--keep-going 'first' "$(handled UP.ZIP)"
    check_redated UP.ZIP
done

finish
