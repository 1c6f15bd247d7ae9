#!/usr/bin/env bash
# The manual's list of the failure lines met most often ("75 at 9 or 31", ...) against the program:
# each entry is made to happen here on real files and the failure line must be one that the entry
# names, or the entry says which test makes it happen, where it needs what a plain run cannot
# have (a second file system, a wait of ten minutes, Windows). An entry that no row covers fails.
source "$(dirname "$0")/lib.sh"
allow_tracing  # some cases hold or fail a run with strace
HERE=$(dirname "$(realpath "$0")")

if [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED: the Linux run of the manual's entries stands for both; Windows has its own tests"
    exit 77
fi

# The entries' headings, as the manual has them: ".B "75 at 9 or 31"".
manual_entries() {
    sed -n '/^\.SH DIAGNOSTICS/,/^\.SS LOCATIONS/p' "$MANUAL" |
        sed -n 's/^\.B "\([0-9][0-9, or]* at [0-9][0-9 or]*\)\(,.*\)\{0,1\}"$/\1/p'
}

# Whether the failure line of the last run is one that the entry names: any of its numbers at
# any of its locations.
check_entry() {
    local entry=$1 numbers locations number location
    numbers=$(sed 's/ at .*//; s/,/ /g; s/ or / /g' <<<"$entry")
    locations=$(sed 's/.* at //; s/ or / /g' <<<"$entry")
    for number in $numbers; do
        for location in $locations; do
            if [ "$STATUS" == "$number" ] && [[ "$ERR" == "$(failure_line "$number" "$location")"* ]]; then
                pass
                return
            fi
        done
    done
    fail "the entry $entry: the run gave status $STATUS, [$(head -n 1 <<<"$ERR")]"
}

AS_ROOT=$([ "$(id -u)" -eq 0 ] && echo yes)
[ -n "$AS_ROOT" ] && chmod 755 "$SCRATCH"
# entry | how it is made to happen here, the log OPUS.LOG unless the run's line says otherwise |
# the run (touchlog's arguments and a wrapper), or "in TEST" where another test makes it happen
COVERED=$SCRATCH/covered
: >"$COVERED"
while IFS='|' read -r entry make how; do
    new_case "the manual's entry $entry"
    echo "$entry" >>"$COVERED"
    if [[ "$how" == in\ * ]]; then
        test=${how#in }
        number=$(grep -o "^[0-9]*" <<<"$entry")
        location=$(sed 's/.* at \([0-9]*\).*/\1/' <<<"$entry")
        if grep -qE "(\b$number\b.*\b$location\b)" "$HERE/../$test"; then pass; else
            fail "the entry $entry: $test does not show it"
        fi
        continue
    fi
    if [[ "$how" == *root* ]] && [ -z "$AS_ROOT" ]; then
        say_skipped "SKIPPED $CASE: needs root"
        continue
    fi
    put UP.ZIP 'up'
    put_lines OPUS.LOG "$(record UP.ZIP)"
    eval "$make"
    eval "$how"
    WRAP=()
    check_entry "$entry"
done <<'ROWS'
53 at 3|rm OPUS.LOG|run_touchlog OPUS.LOG
53 at 41|LOG=|run_touchlog --keep-going $LOG
76 at 3||run_touchlog 'NOPE\OPUS.LOG'
75 at 3|chmod 444 OPUS.LOG|run_touchlog OPUS.LOG
75 at 23|chmod 666 OPUS.LOG; chmod 777 .|WRAP=(setpriv --reuid=42211 --regid=42211 --clear-groups); run_touchlog OPUS.LOG # root
51 or 75 at 36||WRAP=(setpriv --reuid=42211 --regid=42211 --clear-groups strace -qq -o /dev/null -e trace=capset -e inject=capset:error=EPERM); run_touchlog OPUS.LOG # root
14 at 32||in fault/real_faults_test.sh
64 at 2||run_touchlog "$(printf 'L%.0s' {1..130})"
51 at 25|exec 7>>OPUS.LOG|run_touchlog OPUS.LOG; exec 7>&-
51 at 37||in fault/turns_test.sh
51 at 9 or 31|put 'OPUS.$$$' 'left'; exec 8<>'OPUS.$$$'|run_touchlog OPUS.LOG; exec 8>&-
75 at 9 or 31|put 'OPUS.$$$' 'left'; chown 42212 'OPUS.$$$'; chmod 644 'OPUS.$$$'|run_touchlog OPUS.LOG # root
51 at 22||in fault/append_test.sh
75 at 8||mv OPUS.LOG 'OPUS.$$$'; run_touchlog 'OPUS.$$$'
75 at 9|put 'OPUS.$$$' 'left'; chmod 444 'OPUS.$$$'|run_touchlog OPUS.LOG
75 at 26|put OTHER 'other'; ln OTHER 'OPUS.$$$'|run_touchlog OPUS.LOG
76 at 12|put_lines OPUS.LOG "$(record 'NOPE\UP.ZIP')"|run_touchlog OPUS.LOG
75 at 12|chmod 444 UP.ZIP|run_touchlog OPUS.LOG
64 at 12|put_lines OPUS.LOG "$(record '')"|run_touchlog OPUS.LOG
53 at 12|put_lines OPUS.LOG "$(record 'Q:\UP.ZIP')"|WRAP=(env "TOUCHLOG_DRIVES=C=$DIR"); run_touchlog OPUS.LOG
76 at 12|put_lines OPUS.LOG "$(record '\UP.ZIP')"|run_touchlog OPUS.LOG
76 at 3 or 12|put_lines OPUS.LOG "$(record 'C:\UP.ZIP')"|run_touchlog OPUS.LOG
64 at 35||WRAP=(env TOUCHLOG_DRIVES=C=relative); run_touchlog OPUS.LOG
61 at 10 or 11|put_lines OPUS.LOG "$(printf 'x%.0s' {1..3000})"|WRAP=(bash -c 'ulimit -f 1 && exec "$@"' limited); run_touchlog OPUS.LOG
74 at 20|mkdir bbs.d && put_lines "$OUTPUT/log" "$(record UP.ZIP)"|WRAP=(unshare -m sh -c 'mount -t tmpfs none bbs.d && cp "$0" bbs.d/OPUS.LOG && exec "$@"' "$OUTPUT/log"); run_touchlog bbs.d/OPUS.LOG # root
75 at 20|chown -R 42213:42213 . && (once_copied 'chmod 555 .') &|WRAP=(setpriv --reuid=42213 --regid=42213 --clear-groups strace -qq -o /dev/null -e trace=renameat2 -e inject=renameat2:delay_enter=600000:when=1); run_touchlog OPUS.LOG; chmod 755 . # root
51 at 20||in e2e/live_board_test.sh
51 at 46|put 'OPUS.$NL' 'another log\r\n'; for n in $(seq -w 1 99); do put "OPUS.\$$n" 'kept\r\n'; done|run_touchlog OPUS.LOG
72, 57 or 61 at 34||in fault/system_call_sweep_test.sh
ROWS

new_case "every entry of the manual has its row"
check "entries without a row" "$(manual_entries | sort -u | comm -23 - <(sort -u "$COVERED"))" ""

finish
