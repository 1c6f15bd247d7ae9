#!/usr/bin/env bash
# Every allocation of a run made to fail in turn: each run ends with the out-of-memory failure of
# the step that allocated, and nothing is lost.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/fixture.sh"

allocation=0
while :; do
    allocation=$((allocation + 1))
    new_fixture_case "allocation $allocation fails"
    run_faulty "$allocation memory 0"
    [ "$STATUS" -eq 0 ] && break  # the run made fewer allocations: every one has failed once
    check "exit status" "$STATUS" 14
    if [[ "$ERR" =~ ^Error\ 14\ \ at\ pgm-ctr:\ ([0-9]+)\ $'\n' ]] &&
        grep -q " ${BASH_REMATCH[1]}\$" "$CALLS_FILE"; then
        check_console 14 "${BASH_REMATCH[1]}"
    else
        fail "console: [$ERR] is not failure 14 at a place that the run reached"
    fi
    check_nothing_lost
    [ "$allocation" -ge 10000 ] && fail "the run never ends without an allocation" && break
done
check "the log after the last run" "$(cmp OPUS.LOG "$NEW_LOG" && echo new)" "new"
printf '%s allocations, each failed in turn\n' "$((allocation - 1))"

finish
