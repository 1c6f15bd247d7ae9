#!/usr/bin/env bash
# Without a terminal the usage text goes to standard error as plain lines, and no file is touched.
source "$(dirname "$0")/lib.sh"
EXPECTED_SCREEN=$(dirname "$(realpath "$0")")/usage_screen.txt
# Every line of the screen, ended as the platform ends a line (the x keeps the last line end).
EXPECTED_TEXT=$(while IFS= read -r line; do printf '%s%s' "$line" "$STREAM_NEWLINE"; done \
    <"$EXPECTED_SCREEN" && echo x) && EXPECTED_TEXT=${EXPECTED_TEXT%x}

for arguments in "" "'   '" "'' ''" --help -h "'-?'" "'/?'"; do
    new_case "usage text for [$arguments]"
    put OPUS.LOG "$(record UP.ZIP)\r\n"
    take_snapshot
    eval "run_touchlog $arguments"
    check "exit status" "$STATUS" 0
    check "standard error" "$ERR" "$EXPECTED_TEXT"
    check "standard output" "$OUT" ""
    check_unchanged
done

new_case "the version, on standard output"
take_snapshot
run_touchlog --version
check "exit status" "$STATUS" 0
if [[ "$OUT" =~ ^touchlog\ [0-9]+\.[0-9]+\.[0-9]+"$STREAM_NEWLINE"$ ]]; then pass; else fail "version: [$OUT]"; fi
check "standard error" "$ERR" ""
check_unchanged

new_case "the version to a full disk: 61"
if posix_only "no /dev/full"; then
    WRAP=(sh -c 'exec "$@" >/dev/full' to-a-full-disk)
    run_touchlog --version
    WRAP=()
    check_failure 61 30
fi

# A request is a request whatever the board holds; a log of that name is named as ./NAME.
for name in --help -h --version; do
    new_case "a file named $name leaves $name a request"
    put_lines "./$name" 'first' "$(record UP.ZIP)"
    take_snapshot
    run_touchlog "$name"
    check "exit status" "$STATUS" 0
    check_unchanged
    run_touchlog "./$name"
    check_success
    check_lines "./$name" 'first' "$(handled UP.ZIP)"
done

finish
