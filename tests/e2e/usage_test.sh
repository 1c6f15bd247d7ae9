#!/usr/bin/env bash
# Without a terminal the usage text goes to standard error as plain lines, and no file is touched.
source "$(dirname "$0")/lib.sh"
EXPECTED_SCREEN=$(dirname "$(realpath "$0")")/usage_screen.txt
# Every line of the screen, ended as the platform ends a line (the x keeps the last line end).
EXPECTED_TEXT=$(while IFS= read -r line; do printf '%s%s' "$line" "$STREAM_NEWLINE"; done \
    <"$EXPECTED_SCREEN" && echo x) && EXPECTED_TEXT=${EXPECTED_TEXT%x}

for arguments in "" "'   '" "'' ''"; do
    new_case "usage text for [$arguments]"
    # Windows hands a program its command line, where a blank or empty word stands in quotes.
    [ -n "$arguments" ] && ! posix_only "a blank argument reaches Windows as quotes" && continue
    put OPUS.LOG "$(record UP.ZIP)\r\n"
    take_snapshot
    eval "run_touchlog $arguments"
    check "exit status" "$STATUS" 0
    check "standard error" "$ERR" "$EXPECTED_TEXT"
    check "standard output" "$OUT" ""
    check_unchanged
done

finish
