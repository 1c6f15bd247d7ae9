#!/usr/bin/env bash
# Every system call with which the host walks a name (openat of each part and of the last one,
# fstatat, fstat, readlinkat, fstatfs, fdopendir) made to fail in turn with each error that fits
# it: the run ends with that error's failure at the step that walked the name, and nothing is lost.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/fixture.sh"

# The errors, and their failure numbers. A folder that may not be read, or for which no
# descriptor is left (EACCES or EMFILE from fdopendir), is no failure: its names are taken as
# written.
declare -A ERRNO_NUMBER=([EIO]=72 [EMFILE]=67 [ENOMEM]=7 [EACCES]=75)
declare -A NOT_FOR=([fdopendir]="EACCES EMFILE")
# Nor is a folder of the temporary log that may not be reached when the run waits for its turn
# there (location 37): the steps that need the folder say why, and here they reach it.
declare -A GOES_ON_AT=([37]="EACCES")

# Runs the board with the walk call failing; sets STATUS, OUT, ERR, CALLS_FILE and WALKS_FILE.
run_walk_faulty() {
    WALKS_FILE=$OUTPUT/walks
    TOUCHLOG_WALK_FAULT=$1 TOUCHLOG_WALK_LOG=$WALKS_FILE run_faulty "0 dos 0"
}

# Fails in turn each walk call of the board in FIXTURE whose kind the pattern matches, after a
# run without a fault, and checks what each run left.
RUNS=0
sweep_board() {
    local board=$1 kinds=$2 number call fsCall location code expected
    new_fixture_case "$board: a run without a fault"
    run_walk_faulty "0 EIO"
    check_success
    check "the log" "$(cmp OPUS.LOG "$NEW_LOG" && echo new)" "new"
    cp "$CALLS_FILE" "$SCRATCH/calls"
    cp "$WALKS_FILE" "$SCRATCH/walks"
    while read -r number call fsCall; do
        [[ "$call" =~ ^($kinds)$ ]] || continue
        location=$(awk -v n="$fsCall" '$1 == n {print $3}' "$SCRATCH/calls")
        for code in "${!ERRNO_NUMBER[@]}"; do
            [[ " ${NOT_FOR[$call]:-} " == *" $code "* ]] && continue
            expected=${ERRNO_NUMBER[$code]}
            new_fixture_case "$board: walk call $number ($call in call $fsCall at $location): $code"
            run_walk_faulty "$number $code"
            RUNS=$((RUNS + 1))
            if [[ " ${GOES_ON_AT[$location]:-} " == *" $code "* ]]; then
                check_success
                check "the log" "$(cmp OPUS.LOG "$NEW_LOG" && echo new)" "new"
                continue
            fi
            check "exit status" "$STATUS" "$expected"
            check_console "$expected" "$location"
            # After the failing call only the closing of what is still open.
            check "calls after the failure" "$(tail -n +$((fsCall + 1)) "$CALLS_FILE")" \
                "$((fsCall + 1)) closeAll 19"
            check_nothing_lost
        done
    done <"$SCRATCH/walks"
}

sweep_board "the board" '.*'
check "every kind of call but readlinkat is made" \
    "$(awk '{print $2}' "$SCRATCH/walks" | sort -u | tr '\n' ' ')" "fdopendir fstat fstatat fstatfs openat "
total=$(wc -l <"$SCRATCH/walks")

# The same board with its folder of uploads reached through a link, whose reading fails too.
LINKED=$SCRATCH/linked
cp -pR "$FIXTURE" "$LINKED"
ln -s FILES "$LINKED/LINKED"
sed 's/files\\Game.Zip/linked\\Game.Zip/' "$OLD_LOG" >"$LINKED/OPUS.LOG"
touch -d "$PAST" "$LINKED/OPUS.LOG"
cp "$LINKED/OPUS.LOG" "$SCRATCH/linked-old.log"
cp -pR "$LINKED" "$SCRATCH/linked-clean-run"
(cd "$SCRATCH/linked-clean-run" && "$TOUCHLOG" OPUS.LOG) || exit 1
cp "$SCRATCH/linked-clean-run/OPUS.LOG" "$SCRATCH/linked-new.log"
FIXTURE=$LINKED OLD_LOG=$SCRATCH/linked-old.log NEW_LOG=$SCRATCH/linked-new.log
sweep_board "through a link" readlinkat
check "the link is read" "$(grep -c ' readlinkat ' "$SCRATCH/walks")" 1

printf '%s walk calls and a link read, each failed in turn: %s faulted runs\n' "$total" "$RUNS"

finish
