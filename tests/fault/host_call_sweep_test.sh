#!/usr/bin/env bash
# Every system call that the host makes for a run (the walks of names, the opens, reads and
# writes, the locks and leases, the syncs, the swap of names) made to fail in turn with each error
# that fits it: the run ends with that error's failure at the step that made the call, and nothing
# is lost; or, where the call's failure rightly changes nothing, the run ends as it would have.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/fixture.sh"

# The errors, and their failure numbers.
declare -A ERRNO_NUMBER=([EIO]=72 [EMFILE]=67 [ENOMEM]=7 [EACCES]=75)
# What a call's failure changes nothing for, as call@location: the errors with which the run
# goes on, or "all".
declare -A GOES_ON=(
    # A folder that may not be read, or for which no descriptor is left: its names are taken as
    # written.
    [fdopendir@12]="EACCES EMFILE" [fdopendir@37]="EACCES EMFILE"
    # A lock file of the turn that may not be looked at or made: the steps that need its folder
    # say why, and here they reach it.
    [fstatat@37]="EACCES" [openat@37]="EACCES" [fdopendir@37]="EACCES EMFILE"
    # The lock file that cannot be removed at the end stays for the next run to take over.
    [fstatat@19]=all [unlinkat@19]=all
    # No lease, for whatever reason but another program's open: the run goes on without one.
    [fcntl:lease@25]=all [fcntl:lease@31]=all
    # A lease given up that the kernel takes away anyway.
    [fcntl:unlease@20]=all [fcntl:unlease@28]=all
    # A folder that gained an upload and may not be read is synced with its whole file system.
    [openat@34]="EACCES"
)
# Closes that may go unheard, as nothing was written through what they close: the folder read to
# sync it, and the looks at folders and the lock of the run's turn, let go at the end. A close
# at these locations may also be of a file written through, which must fail the run.
declare -A CLOSE_MAY_GO_UNHEARD=([close@34]=1 [close@19]=1)

# Runs the board with the system call failing; sets STATUS, OUT, ERR, CALLS_FILE and
# SYSTEM_FILE.
run_system_faulty() {
    SYSTEM_FILE=$OUTPUT/system-calls
    TOUCHLOG_SYSTEM_FAULT=$1 TOUCHLOG_SYSTEM_LOG=$SYSTEM_FILE run_faulty "0 dos 0"
}

goes_on() {
    local key=$1 code=$2
    [[ " ${GOES_ON[$key]:-} " == *" $code "* || "${GOES_ON[$key]:-}" == all ]]
}

# Fails in turn each system call of the board in FIXTURE whose kind the pattern matches, after a
# run without a fault, and checks what each run left.
RUNS=0
sweep_board() {
    local board=$1 kinds=$2 number call fsCall location code expected
    new_fixture_case "$board: a run without a fault"
    run_system_faulty "0 EIO"
    check_success
    check "the log" "$(cmp OPUS.LOG "$NEW_LOG" && echo new)" "new"
    cp "$CALLS_FILE" "$SCRATCH/calls"
    cp "$SYSTEM_FILE" "$SCRATCH/system-calls"
    while read -r number call fsCall; do
        [[ "$call" =~ ^($kinds)$ ]] || continue
        location=$(awk -v n="$fsCall" '$1 == n {print $3}' "$SCRATCH/calls")
        for code in "${!ERRNO_NUMBER[@]}"; do
            expected=${ERRNO_NUMBER[$code]}
            new_fixture_case "$board: system call $number ($call in call $fsCall at $location): $code"
            run_system_faulty "$number $code"
            RUNS=$((RUNS + 1))
            if goes_on "$call@$location" "$code" ||
                { [ -n "${CLOSE_MAY_GO_UNHEARD[$call@$location]:-}" ] && [ "$STATUS" -eq 0 ]; }; then
                check_success
                check "the log" "$(cmp OPUS.LOG "$NEW_LOG" && echo new)" "new"
                continue
            fi
            check "exit status" "$STATUS" "$expected"
            check_console "$expected" "$location"
            # The log has the new one's name already when the old one's cannot be removed: it
            # stays, whole, under the temporary log's name, which the next run keeps aside.
            if [ "$call@$location" = unlinkat@20 ]; then
                check "the old log under the temporary name" \
                    "$(cmp OPUS.\$\$\$ "$OLD_LOG" && cmp OPUS.LOG "$NEW_LOG" && echo kept)" kept
                rm -f OPUS.\$\$\$
            fi
            check_calls_after_failure "$fsCall" "$location"
            check_nothing_lost
        done
    done <"$SCRATCH/system-calls"
}

sweep_board "the board" '.*'
check "the kinds of call made" \
    "$(awk '{print $2}' "$SCRATCH/system-calls" | sort -u | tr '\n' ' ')" \
    "close fchmod fcntl:dup fcntl:getlease fcntl:lease fcntl:ofdlock fcntl:unlease fdopendir fgetxattr fremovexattr fstat fstatat fstatfs fsync ftruncate futimens lseek openat read renameat2 unlinkat write "
total=$(wc -l <"$SCRATCH/system-calls")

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
check "the link is read" "$(grep -c ' readlinkat ' "$SCRATCH/system-calls")" 1

# The same board with nine more uploads, which takes it past the eight synced one by one: the last
# four are dated through a look at each, a status through the look and a date set through it, and
# their file system is synced whole. The kernel's answer to the question whether it dates through
# a look (a bad descriptor) is the only one that says yes: any other has them opened for writing.
MANY=$SCRATCH/many
cp -pR "$FIXTURE" "$MANY"
for n in $(seq 1 9); do
    put "$MANY/FILES/MORE$n.ZIP" "more $n"
    printf '%s\r\n' "$(record "FILES\\MORE$n.ZIP")" >>"$MANY/OPUS.LOG"
done
touch -d "$PAST" "$MANY/OPUS.LOG"
cp "$MANY/OPUS.LOG" "$SCRATCH/many-old.log"
cp -pR "$MANY" "$SCRATCH/many-clean-run"
(cd "$SCRATCH/many-clean-run" && "$TOUCHLOG" OPUS.LOG) || exit 1
cp "$SCRATCH/many-clean-run/OPUS.LOG" "$SCRATCH/many-new.log"
FIXTURE=$MANY OLD_LOG=$SCRATCH/many-old.log NEW_LOG=$SCRATCH/many-new.log
GOES_ON[utimensat@12]=all
sweep_board "past eight uploads" 'statx|utimensat|syncfs'
check "the question, and the uploads dated through a look" \
    "$(grep -c ' utimensat ' "$SCRATCH/system-calls")" 5

printf '%s system calls and a link read, each failed in turn: %s faulted runs\n' "$total" "$RUNS"

finish
