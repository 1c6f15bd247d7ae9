#!/usr/bin/env bash
# The disk full at every byte of the copy: a file-size limit of every size from nothing to the
# whole new log, a real limit of the kernel, which takes what fits of a write and refuses the
# next one. The copy must stop exactly there, at the place where one write of each line's text and
# one of its CR LF would have stopped, and an upload is re-dated only once the block of the copy
# that holds its record is in the copy: here the fixture's whole copy, one block.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/fixture.sh"
# Without the signal ignored, the kernel ends the process at the refused write instead. The limit
# holds for every file the run writes, so its standard error goes through a pipe.
WITH_SIZE_LIMIT=(bash -c 'trap "" XFSZ; limit=$1; shift
    { prlimit --fsize="$limit" "$@" 2>&1 >&3 3>&- | cat >&2; exit "${PIPESTATUS[0]}"; } 3>&1' with-size-limit)

size=$(stat -c %s "$NEW_LOG")

for limit in $(seq 0 "$size"); do
    new_fixture_case "a file-size limit of $limit bytes"
    WRAP=("${WITH_SIZE_LIMIT[@]}" "$limit")
    run_touchlog OPUS.LOG
    WRAP=()
    if [ "$limit" -lt "$size" ]; then
        check_failure 61 "$(copy_step_at "$limit")"
        check "the copy's size" "$(stat -c %s OPUS.\$\$\$)" "$limit"
        check "the log" "$(cmp OPUS.LOG "$OLD_LOG" && echo old)" "old"
    else
        check_success
    fi
    check_nothing_lost
    if [ "$limit" -ge "$size" ]; then
        check_redated FILES/GAME.ZIP
        check_redated EMPTY.DAT
        check "MISSING.ZIP" "$(stat -c %s MISSING.ZIP)" 0
    else
        check_not_redated FILES/GAME.ZIP
        check_not_redated EMPTY.DAT
        check_absent MISSING.ZIP
    fi
done
printf '%s limits, from no byte to the whole new log of %s bytes\n' "$((size + 1))" "$size"

finish
