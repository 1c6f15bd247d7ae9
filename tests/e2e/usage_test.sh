#!/usr/bin/env bash
# Without a terminal the usage text goes to standard error as plain lines, and no file is touched.
source "$(dirname "$0")/lib.sh"
EXPECTED_SCREEN=$(dirname "$(realpath "$0")")/usage_screen.txt
# Every line of the screen, ended as the platform ends a line (the x keeps the last line end).
EXPECTED_TEXT=$(while IFS= read -r line; do printf '%s%s' "$line" "$STREAM_NEWLINE"; done \
    <"$EXPECTED_SCREEN" && echo x) && EXPECTED_TEXT=${EXPECTED_TEXT%x}

for arguments in "" "'   '" "'' ''"; do
    new_case "usage text for [$arguments]"
    put OPUS.LOG "$(record UP.ZIP)\r\n"
    take_snapshot
    eval "run_touchlog $arguments"
    check "exit status" "$STATUS" 0
    check "standard error" "$ERR" "$EXPECTED_TEXT"
    check "standard output" "$OUT" ""
    check_unchanged
done

# The help goes to standard output, where a pager takes it, and names every option; the screen
# is left alone.
for arguments in --help -h "'-?'" "'/?'" "--dry-run --help OPUS.LOG"; do
    new_case "the help for [$arguments], piped"
    put OPUS.LOG "$(record UP.ZIP)\r\n"
    take_snapshot
    STARTED=$(date +%s)
    # The pipe as a sysop types it: touchlog --help | cat.
    help=$(eval "setsid -w timeout $RUN_TIMEOUT $(printf '%q' "$TOUCHLOG") $arguments" 2>"$OUTPUT/stderr" </dev/null | cat; echo "status ${PIPESTATUS[0]}")
    check "exit status" "${help##*status }" 0
    check "standard error" "$(cat "$OUTPUT/stderr")" ""
    for option in --keep-going --dry-run --verbose -v --help -h -? /? --version -- TOUCHLOG_DRIVES 'man touchlog'; do
        if grep -qF -- "$option" <<<"$help"; then pass; else fail "the help does not name $option"; fi
    done
    check "the first line" "$(head -n 1 <<<"$help" | tr -d '\r')" "Usage: touchlog [OPTION]... LOG"
    check "no byte for the terminal" "$(tr -d '\r\n -~' <<<"$help" | od -An -c)" ""
    check_unchanged
done

new_case "the version, on standard output"
take_snapshot
run_touchlog --version
check "exit status" "$STATUS" 0
version=$(sed -n 's/^project(touchlog VERSION \([^ ]*\) .*/\1/p' "$SOURCE_DIR/CMakeLists.txt")
check "the version" "$OUT" "touchlog $version$STREAM_NEWLINE"
check "the screen's release" "$(grep -cF "TOUCHLOG  release $version  " "$EXPECTED_SCREEN")" 1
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
