#!/usr/bin/env bash
# Without a terminal the usage text goes to standard error as plain lines, and no file is touched.
source "$(dirname "$0")/lib.sh"
EXPECTED_SCREEN=$(dirname "$(realpath "$0")")/usage_screen.txt

for arguments in "" "'   '" "'' ''"; do
    new_case "usage text for [$arguments]"
    put OPUS.LOG "$(record UP.ZIP)\r\n"
    take_snapshot
    eval "run_touchlog $arguments"
    check "exit status" "$STATUS" 0
    check "standard error" "$ERR" "$(cat "$EXPECTED_SCREEN")"$'\n'
    check "standard output" "$OUT" ""
    check_unchanged
done

finish
