#!/usr/bin/env bash
# An upload is dated on the file itself, never through its bytes: every mode bit stays as it was,
# setuid and setgid too, which a write takes away; and it is refused exactly where a write to it
# would be. Each case runs both ways that the host has: with the upload the only record, and with
# it the twelfth, past the eight uploads after which the run dates each one through a look at the
# file (O_PATH) rather than an open for writing.
source "$(dirname "$0")/lib.sh"
SKIPPED=77

if [ "$TARGET" != posix ]; then
    echo "SKIPPED: permission bits, append-only and immutable files are Linux's"
    exit $SKIPPED
fi

# As root, the board is a user's of the test's making, as a nightly run meets it: the run takes
# that user's identity, and with it gives up the power to keep setuid across a write.
AS_USER=
if [ "$(id -u)" -eq 0 ]; then
    CASE=setup
    make_user || exit $SKIPPED
    AS_USER=$MADE_USER
    chmod 755 "$SCRATCH"
fi

WAYS=("the only upload|0" "past eight uploads|11")

# A board of the upload UP.ZIP, whose record comes after as many others as given, each of those
# naming a file of its own.
put_board() {
    local before=$1 n lines=('+ 21 Dec 22:00:01 OPUS Begin')
    for n in $(seq 1 "$before"); do
        put "OTHER$n.ZIP" "other $n"
        lines+=("$(record "OTHER$n.ZIP")")
    done
    lines+=("$(record UP.ZIP)" '+ 22 Dec 05:00:00 OPUS End')
    put_lines OPUS.LOG "${lines[@]}"
    cp OPUS.LOG "$OUTPUT/old.log"
}
board_to_its_user() { [ -z "$AS_USER" ] || chown -R "$AS_USER:" .; }
check_others_redated() {
    local n
    for n in $(seq 1 "$1"); do check_redated "OTHER$n.ZIP"; done
}

# name | the mode of the upload
while IFS='|' read -r name mode; do
    for way in "${WAYS[@]}"; do
        new_case "the mode stays: $name, ${way%|*}"
        put_board "${way#*|}"
        put UP.ZIP 'PK\x03\x04 an archive'
        board_to_its_user
        chmod "$mode" UP.ZIP
        run_touchlog OPUS.LOG
        check_success
        check_redated UP.ZIP
        check "the mode" "$(stat -c %a UP.ZIP)" "$mode"
        check_file UP.ZIP 'PK\x03\x04 an archive'
        check_others_redated "${way#*|}"
    done
done <<'ROWS'
setuid|4755
setgid|2755
setuid and setgid|6755
sticky|1644
writable by its owner alone|200
ROWS

# name | how the upload is made (after the board is given to its user) | the failure number |
# the cause in the detail line, if any
while IFS='|' read -r name make number cause; do
    for way in "${WAYS[@]}"; do
        new_case "refused: $name, ${way%|*}"
        put_board "${way#*|}"
        put UP.ZIP 'up'
        board_to_its_user
        if ! eval "$make" 2>"$OUTPUT/make.err"; then
            say_skipped "SKIPPED $CASE: $(head -c 200 "$OUTPUT/make.err")"
            continue
        fi
        before=$(stat -c '%a %Y %s' UP.ZIP)
        run_touchlog OPUS.LOG
        check_failure "$number" 12
        check "the detail line" "${ERR#*$'\n'}" \
            "touchlog: UP.ZIP (line $((${way#*|} + 2)) of OPUS.LOG): path/file access error$cause$STREAM_NEWLINE"
        check "the upload's mode, date and size" "$(stat -c '%a %Y %s' UP.ZIP)" "$before"
        check "the log" "$(cmp OPUS.LOG "$OUTPUT/old.log" && echo kept)" kept
        check_others_redated "${way#*|}"
        chattr -a -i UP.ZIP 2>/dev/null
    done
done <<'ROWS'
its owner's, with no write bit|chmod 444 UP.ZIP|75|: read-only
its owner's, written by its group alone|chmod 464 UP.ZIP|75|
append-only|chattr +a UP.ZIP|75|
immutable|chattr +i UP.ZIP|75|
ROWS

# What is no plain file is refused without being opened for reading or writing, a pipe's reader
# or a device never woken: every open of its name, or of where it leads, only looks (O_PATH).
# name | how the upload is made | the cause in the detail line
while IFS='|' read -r name make cause; do
    for way in "${WAYS[@]}"; do
        new_case "refused unopened: $name, ${way%|*}"
        if ! strace -qq -o /dev/null -e trace=none true 2>/dev/null; then
            say_skipped "SKIPPED $CASE: strace cannot trace a program here"
            continue
        fi
        put_board "${way#*|}"
        board_to_its_user
        if ! eval "$make" 2>"$OUTPUT/make.err"; then
            say_skipped "SKIPPED $CASE: $(head -c 200 "$OUTPUT/make.err")"
            continue
        fi
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 run_program strace -f -qq \
            -o "$OUTPUT/trace" -e trace=open,openat "$TOUCHLOG" OPUS.LOG
        check_failure_detail 75 12 \
            "touchlog: UP.ZIP (line $((${way#*|} + 2)) of OPUS.LOG): path/file access error: $cause"
        check "opens of it for reading or writing" \
            "$(grep -E '"(UP\.ZIP|NOWHERE)"' "$OUTPUT/trace" | grep -v O_PATH)" ""
        check_others_redated "${way#*|}"
    done
done <<'ROWS'
a pipe|mkfifo UP.ZIP|a device or pipe
a device|mknod UP.ZIP c 1 3|a device or pipe
a link to nothing|ln -s NOWHERE UP.ZIP|a link to nothing
ROWS

# A record that names the log itself, or its copy, leaves that file alone either way: it is
# marked, and the log's place is the new log's.
for way in "${WAYS[@]}"; do
    new_case "the log named as an upload, ${way%|*}"
    put_board "${way#*|}"
    sed -i 's/UL-  UP.ZIP/UL-  OPUS.LOG/' OPUS.LOG
    board_to_its_user
    run_touchlog OPUS.LOG
    check_success
    check "records marked" "$(grep -c 'OPUs UL-' OPUS.LOG)" "$((${way#*|} + 1))"
    check "the log's last line" "$(tail -n 1 OPUS.LOG)" $'+ 22 Dec 05:00:00 OPUS End\r'
    check_others_redated "${way#*|}"
done

# As root, an upload of root's own in the board's folder, which the board's user may not write:
# the kernel judges another user's file.
for way in "${WAYS[@]}"; do
    new_case "refused: another user's file, ${way%|*}"
    if [ -z "$AS_USER" ]; then
        say_skipped "SKIPPED $CASE: needs root"
        continue
    fi
    put_board "${way#*|}"
    put UP.ZIP 'up'
    board_to_its_user
    chown 0:0 UP.ZIP
    run_touchlog OPUS.LOG
    check_failure_detail 75 12 \
        "touchlog: UP.ZIP (line $((${way#*|} + 2)) of OPUS.LOG): path/file access error: another user's file"
    check_not_redated UP.ZIP
    check_others_redated "${way#*|}"
done

finish
