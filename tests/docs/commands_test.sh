#!/usr/bin/env bash
# The crontab and timer lines of the README and the manual work as printed: cron's PATH is only
# /usr/bin:/bin, so a crontab line names touchlog by the full path that an installation gives it,
# and changes to a folder by its full path; a timer line enables the package's timer for a log
# named by its full path.
source_dir=$1
failed=0
passed=0
pass() { passed=$((passed + 1)); }
fail() {
    failed=$((failed + 1))
    printf 'FAIL %s\n' "$1"
}
# Where the package (/usr) and an installation from source (/usr/local) put the program.
INSTALLED=" /usr/bin/touchlog /usr/local/bin/touchlog "
CRONTAB_LINE='^ *[0-9*/,-]+ [0-9*/,-]+ [0-9*/,-]+ [0-9*/,-]+ [0-9*/,-]+ '

# A crontab line's command: each command in it that runs touchlog names it by an installed path,
# and each cd goes to a full path; a command may be given variables of the environment first.
check_crontab_line() {
    local document=$1 line=$2 command runs=0
    command=$(sed -E "s#$CRONTAB_LINE##" <<<"$line")
    while read -r word rest; do
        # Assignments of the environment come before the command's own word.
        while [[ "$word" =~ ^[A-Z_]+= ]]; do read -r word rest <<<"$rest"; done
        if [ "$word" == cd ]; then
            [[ "$rest" == /* ]] && pass || fail "$document: [$line] changes to a folder by a relative path"
        elif [ "$(basename "$word")" == touchlog ]; then
            runs=$((runs + 1))
            [[ "$INSTALLED" == *" $word "* ]] && pass ||
                fail "$document: [$line] runs [$word], which cron does not find"
        fi
    done < <(sed -E 's/ *(&&|;|\|\|?) */\n/g' <<<"$command")
    [ "$runs" -gt 0 ] && pass || fail "$document: [$line] does not run touchlog"
}

# A timer line enables the package's timer for a log by its full path, escaped as systemd does.
check_timer_line() {
    local document=$1 line=$2 log
    log=$(sed -n 's/^ *systemctl enable --now touchlog@$(systemd-escape --path \([^)]*\)).timer$/\1/p' <<<"$line")
    if [[ "$log" != /* ]]; then
        fail "$document: [$line] does not enable touchlog@.timer for a log by its full path"
        return
    fi
    pass
    [ -f "$source_dir/packaging/touchlog@.timer" ] && pass || fail "the package has no touchlog@.timer"
    if command -v systemd-escape >/dev/null; then
        [ "$(systemd-escape --unescape --path "$(systemd-escape --path "$log")")" == "$log" ] && pass ||
            fail "$document: [$line] names a log that systemd-escape does not give back"
    fi
}

check_document() {
    local document=$1 text=$2 crontab_lines=0 timer_lines=0 line
    while IFS= read -r line; do
        crontab_lines=$((crontab_lines + 1))
        check_crontab_line "$document" "$line"
    done < <(grep -E "$CRONTAB_LINE" <<<"$text")
    while IFS= read -r line; do
        timer_lines=$((timer_lines + 1))
        check_timer_line "$document" "$line"
    done < <(grep -E '^ *systemctl enable .*touchlog@' <<<"$text")
    [ "$crontab_lines" -gt 0 ] && pass || fail "$document has no crontab line"
    [ "$timer_lines" -gt 0 ] && pass || fail "$document has no timer line"
}

check_document README.md "$(cat "$source_dir/README.md")"

# The README's two commands of "Try it": the demo's builds the program alone, and the test
# command is the one that CI ends with.
try_it=$(sed -n '/^## Try it/,/^## /p' "$source_dir/README.md")
demo_line=$(grep -E '^cmake .*demo/run\.sh' <<<"$try_it")
[[ "$demo_line" == *"--target touchlog"* ]] && pass || fail "the README's demo line [$demo_line] builds more than the program"
test_line=$(grep -E '^cmake .*ctest ' <<<"$try_it")
[ -n "$test_line" ] && [ "$(tail -n 1 "$source_dir/.ci/run")" == "$test_line" ] && pass ||
    fail "the README's test command [$test_line] is not the last line of .ci/run"
if command -v man >/dev/null; then
    check_document "the manual" "$(MANWIDTH=200 man -l "$source_dir/man/touchlog.1" 2>/dev/null)"
else
    echo "SKIPPED the manual: man is not installed"
fi

printf '%s passed, %s failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
