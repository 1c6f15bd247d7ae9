#!/usr/bin/env bash
# The system calls that hold the copy and the log, carry the log's access list across, give up
# root's powers and put the uploads' new dates on the disk, made to fail for real by strace's fault injection, one at a time, in the real
# program: each ends the run with the right number at the right place and the log whole, and
# what the run rightly gets past (no lease, no access lists) ends normally.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/fixture.sh"
SKIPPED=77
TRACED="fcntl,fgetxattr,fsetxattr,fremovexattr,capget,capset,prctl,rt_sigaction,renameat2,newfstatat,fsync,syncfs"

if ! strace -qq -o /dev/null -e trace=none true 2>/dev/null; then
    say_skipped "SKIPPED: strace cannot trace a program here"
    exit $SKIPPED
fi
allow_tracing
# As root, the fixture belongs to a board user of the test's making, so that the run takes its
# identity and gives up its capabilities; otherwise the run is the fixture's owner.
AS_ROOT=
if [ "$(id -u)" -eq 0 ]; then
    CASE=setup
    make_user || exit $SKIPPED
    AS_ROOT=yes
    chmod 755 "$SCRATCH"
else
    say_skipped "SKIPPED the capability rows: they need root"
fi

fixture_for_the_board() {
    [ -n "$AS_ROOT" ] && chown -R "$MADE_UID:$MADE_GID" .
}

# The clean run's calls, with the files that their descriptors lead to.
new_fixture_case "a run without a fault"
fixture_for_the_board
run_program strace -y -qq -o "$SCRATCH/trace" -e signal=none -e trace="$TRACED" "$TOUCHLOG" OPUS.LOG
check_success
check "the log" "$(cmp OPUS.LOG "$NEW_LOG" && echo new)" "new"

# Which call of its kind, counted from 1 in the clean run, is the first one that matches the
# pattern after a line that matches `after` (if given); empty when there is none.
call_number() {
    # Through the environment, where awk leaves the backslashes of the patterns as they are.
    SYSCALL=$1 PATTERN=$2 AFTER=$3 awk '
        BEGIN { syscall = ENVIRON["SYSCALL"] "("; pattern = ENVIRON["PATTERN"]; after = ENVIRON["AFTER"] }
        after != "" && !passed { if ($0 ~ after) passed = 1; if (index($0, syscall) == 1) n++; next }
        index($0, syscall) == 1 { n++; if ($0 ~ pattern) { print n; exit } }' "$SCRATCH/trace"
}

# the call | a pattern of its line in the trace | after a line like | what it meets | how the run
# ends: the status, the location, and the log (old, new); a setup command for the case
while IFS='|' read -r syscall pattern after fault status location log setup; do
    [ -z "$syscall" ] && continue
    new_fixture_case "$syscall ${pattern//\\/} ${after:+after ${after//\\/}}: $fault"
    if [[ -z "$AS_ROOT" && "$syscall $pattern" =~ cap|AMBIENT ]]; then
        continue
    fi
    fixture_for_the_board
    WRAP_STATE=
    if [ -n "$setup" ] && ! eval "$setup" 2>/dev/null; then
        say_skipped "SKIPPED $CASE: $setup cannot be done on $SCRATCH"
        continue
    fi
    number=$(call_number "$syscall" "$pattern" "$after")
    if [ -z "$number" ]; then
        # The setup may add a call that the clean run does not make: find it in a run of its own.
        run_program strace -y -qq -o "$SCRATCH/trace" -e signal=none -e trace="$TRACED" "$TOUCHLOG" OPUS.LOG
        new_fixture_case "$CASE"
        fixture_for_the_board
        eval "$setup"
        number=$(call_number "$syscall" "$pattern" "$after")
    fi
    if [ -z "$number" ]; then
        fail "no call of $syscall like $pattern in a clean run"
        continue
    fi
    run_program ${WRAP_STATE:+"$START_WITH" "$WRAP_STATE"} strace -qq -o /dev/null -e signal=none \
        -e trace="$syscall" -e inject="$syscall:$fault:when=$number" "$TOUCHLOG" OPUS.LOG
    if [ "$status" == 0 ]; then
        check_success
    else
        check_failure "$status" "$location"
    fi
    check_nothing_lost
    check "the log" "$(cmp -s OPUS.LOG "$OLD_LOG" && echo old || (cmp -s OPUS.LOG "$NEW_LOG" && echo new))" "$log"
done <<'ROWS'
fcntl|OPUS\.\$LK>, F_OFD_SETLK||error=EBADF|51|37|old|
fcntl|OPUS\.\$LK>, F_OFD_SETLK||error=ENOLCK|51|37|old|
fcntl|OPUS\.\$\$\$>, F_SETLEASE||error=EAGAIN|51|31|old|
fcntl|OPUS\.\$\$\$>, F_SETLEASE||error=EINVAL|0||new|
fcntl|OPUS\.LOG>, F_SETLEASE||error=EINVAL|0||new|
fcntl|OPUS\.LOG>, F_GETLEASE||error=EIO|72|20|old|
fcntl|OPUS\.\$\$\$>, F_GETLEASE||error=EIO|72|20|old|
fcntl|F_GETLEASE|RENAME_EXCHANGE|error=EIO|72|20|old|
fcntl|F_GETLEASE|RENAME_EXCHANGE|error=EBADF|51|20|old|
newfstatat|"OPUS\.\$\$\$"|RENAME_EXCHANGE|error=EIO|72|20|old|
newfstatat|"OPUS\.\$\$\$"|RENAME_EXCHANGE|error=EACCES|75|20|old|
fgetxattr|OPUS\.LOG||error=EOPNOTSUPP|0||new|
fgetxattr|OPUS\.LOG||error=EIO|72|28|old|
fremovexattr|OPUS\.\$\$\$||error=EOPNOTSUPP|0||new|
fremovexattr|OPUS\.\$\$\$||error=EPERM|75|28|old|
fsetxattr|OPUS\.\$\$\$||error=EOPNOTSUPP|51|28|old|setfacl -m u:42162:r OPUS.LOG
fsetxattr|OPUS\.\$\$\$||error=EPERM|75|28|old|setfacl -m u:42162:r OPUS.LOG
prctl|PR_CAP_AMBIENT||error=EINVAL|0||new|
prctl|PR_CAP_AMBIENT||error=EPERM|75|23|old|
capset|||error=EPERM|75|23|old|
capset|||retval=0|0||new|
capset|||retval=0|51|23|old|build_start_with && WRAP_STATE=keep-capabilities
capget|||error=EFAULT|51|23|old|
fsync|GAME\.ZIP||error=EIO|72|34|old|
fsync|GAME\.ZIP||error=ENOSPC|61|34|old|
fsync|MISSING\.ZIP||error=EIO|72|34|old|
fsync|/case[0-9]*>\)||error=EIO|72|34|old|
fsync|/case[0-9]*>\)||error=ENOSPC|61|34|old|
ROWS

# Past eight uploads, the run syncs each file system that holds one, once: that sync failing
# ends the run at the same step, with the log as it was.
for fault in EIO:72 ENOSPC:61; do
    new_fixture_case "syncfs of the uploads' file system, past eight uploads: ${fault%:*}"
    for n in $(seq 1 9); do printf '%s\r\n' "$(record "MORE$n.ZIP")"; done >>OPUS.LOG
    cp OPUS.LOG "$SCRATCH/many.log"
    fixture_for_the_board
    run_program strace -qq -o /dev/null -e signal=none -e trace=syncfs \
        -e inject="syncfs:error=${fault%:*}:when=1" "$TOUCHLOG" OPUS.LOG
    check_failure "${fault#*:}" 34
    check "the log" "$(cmp -s OPUS.LOG "$SCRATCH/many.log" && echo old)" old
    run_touchlog OPUS.LOG
    check_success
    check "the log after the next run" "$(grep -c 'OPUs UL-' OPUS.LOG)" 13
done

# Past eight uploads, each that is there is dated through a look at it, once the kernel has said
# that it can (a bad descriptor for none): any other answer, a look that cannot be had, or a
# folder that cannot be read to sync a file system that no upload before has a descriptor of, has
# the upload opened for writing instead, and the run ends as it would have. A status or a date
# through the look that fails ends the run, and so does the sync of that second file system.
# The four of the nine more uploads past the eighth lie on it, where there is one: /dev/shm.
SECOND=$(mktemp -d /dev/shm/touchlog-sweep.XXXXXX 2>/dev/null) && at_exit "rm -rf '$SECOND'"
if [ -z "$SECOND" ] || [ "$(stat -c %d "$SECOND")" == "$(stat -c %d "$SCRATCH")" ]; then
    say_skipped "SKIPPED the rows of a second file system: /dev/shm is none here"
    SECOND=
fi
more_uploads() {
    local n upload
    for n in $(seq 1 9); do
        upload=FILES/MORE$n.ZIP
        named='FILES\'MORE$n.ZIP
        if [ -n "$SECOND" ] && [ "$n" -ge 6 ]; then
            upload=$SECOND/MORE$n.ZIP named=$upload
        fi
        put "$upload" "more $n"
        printf '%s\r\n' "$(record "$named")" >>OPUS.LOG
        MORE[n]=$upload
    done
    cp OPUS.LOG "$SCRATCH/many.log"
    fixture_for_the_board
    [ -z "$SECOND" ] || [ -z "$AS_ROOT" ] || chown -R "$MADE_UID:$MADE_GID" "$SECOND"
}
new_fixture_case "past eight uploads, a run without a fault"
MORE=()
more_uploads
run_program strace -y -qq -o "$SCRATCH/trace" -e signal=none -e trace=utimensat,statx,openat,syncfs \
    "$TOUCHLOG" OPUS.LOG
check_success
check "uploads dated through a look" \
    "$(grep -c 'utimensat([0-9]*<.*MORE[0-9]\.ZIP>, "", NULL, AT_EMPTY_PATH) = 0' "$SCRATCH/trace")" 4
# the call | a pattern of its line | after a line like | what it meets | the status and location
# | whether it needs the second file system
while IFS='|' read -r syscall pattern after fault status location second; do
    new_fixture_case "past eight uploads: $syscall ${pattern//\\/} ${after:+after ${after//\\/}}: $fault"
    [ -n "$second" ] && [ -z "$SECOND" ] && continue
    more_uploads
    number=$(call_number "$syscall" "$pattern" "$after")
    if [ -z "$number" ]; then
        fail "no call of $syscall like $pattern in a clean run"
        continue
    fi
    run_program strace -qq -o /dev/null -e signal=none -e trace="$syscall" \
        -e inject="$syscall:$fault:when=$number" "$TOUCHLOG" OPUS.LOG
    if [ "$status" == 0 ]; then
        check_success
        check "the records marked" "$(grep -c 'OPUs UL-' OPUS.LOG)" 13
        for upload in "${MORE[@]}"; do check_redated "$upload"; done
    else
        check_failure "$status" "$location"
        check "the log" "$(cmp -s OPUS.LOG "$SCRATCH/many.log" && echo old)" old
    fi
    check_file FILES/GAME.ZIP 'PK\x03\x04 the archive'
done <<'ROWS'
utimensat|\(-1, ||error=EINVAL|0||
utimensat|\(-1, ||error=ENOSYS|0||
openat|MORE9\.ZIP.*O_PATH||error=EACCES|0||
openat|MORE9\.ZIP.*O_PATH||error=EIO|0||
openat|touchlog-sweep[^>]*>, "\.", .*O_DIRECTORY||error=EACCES|0||second
statx|MORE9\.ZIP||error=EIO|72|12|
utimensat|MORE9\.ZIP||error=EIO|72|16|
utimensat|MORE9\.ZIP||error=EACCES|75|16|
syncfs|touchlog-sweep||error=EIO|72|34|second
ROWS

# A run on another log that shares the temporary log, started while the first run's swap is held
# up in the kernel: it waits for its turn, so the copy, complete by then, is still the first run's
# and is not taken over; then it handles its own log.
new_fixture_case "a run on a log that shares the temporary log, during the first run's swap"
cp OPUS.LOG OPUS.LG2
rm -f "$SCRATCH/trace"
strace -qq -o "$SCRATCH/trace" -e signal=none -e trace=renameat2 \
    -e inject=renameat2:delay_enter=2000000:when=1 "$TOUCHLOG" OPUS.LOG >"$OUTPUT/first.out" 2>&1 </dev/null &
first=$!
for _ in $(seq 1 1000); do grep -q '^renameat2(' "$SCRATCH/trace" 2>/dev/null && break; sleep 0.01; done
run_touchlog OPUS.LG2
check_success
wait "$first"
check "the first run" "$?:$(cat "$OUTPUT/first.out")" "0:"
check "the first log" "$(cmp OPUS.LOG "$NEW_LOG" && echo new)" new
check "the second log" "$(cmp OPUS.LG2 "$NEW_LOG" && echo new)" new

# With SIGIO ignored by the parent and the handler never installed (its sigaction pretended),
# no signal tells of the writer that touchlog_faulty starts mid-run: the kernel's word on the
# lease before the swap still does, and the writer's line lands in the kept log.
new_fixture_case "a writer that no signal announces"
if ! leases_work; then
    say_skipped "SKIPPED $CASE: no lease can be had on $SCRATCH"
elif build_start_with; then
    fixture_for_the_board
    run_program strace -y -qq -o "$SCRATCH/trace" -e signal=none -e trace="$TRACED" "$FAULTY" OPUS.LOG
    number=$(call_number rt_sigaction SIGIO "")
    new_fixture_case "$CASE"
    fixture_for_the_board
    TOUCHLOG_FAULT="20 append 0" TOUCHLOG_APPEND_TO=$DIR/OPUS.LOG run_program "$START_WITH" ignore-sigio \
        strace -qq -o /dev/null -e signal=none -e trace=rt_sigaction \
        -e inject="rt_sigaction:retval=0:when=$number" "$FAULTY" OPUS.LOG
    check_failure 51 20
    check "the log, with the writer's line" \
        "$(cmp OPUS.LOG <(cat "$OLD_LOG" && printf '= 22 Dec 05:00:01 OPUS appended during the run\r\n') && echo kept)" kept
fi

finish
