#!/usr/bin/env bash
# Faults that Linux really produces, in a private mount namespace: a full disk, no inodes left, a
# read-only medium, a file-size limit, and a folder that the user may not write.
SKIPPED=77
if [ -z "${TOUCHLOG_IN_NAMESPACE:-}" ]; then
    export TOUCHLOG_IN_NAMESPACE=1
    for unshare in "unshare -m --propagation private" "unshare -r -m --propagation private"; do
        if $unshare true 2>/dev/null; then
            exec $unshare bash "$0" "$@"
        fi
    done
    echo "SKIPPED: no private mount namespace can be had here (unshare -m, unshare -r -m)"
    exit $SKIPPED
fi
source "$(dirname "$0")/../e2e/lib.sh"
MOUNTS=()
at_exit 'for m in "${MOUNTS[@]}"; do umount -l "$m"; done'

# Mounts a file system of the kind and options on the folder and remembers to take it off.
mount_on() {
    mount "$@" && MOUNTS+=("${@: -1}")
}

# A log of about 40 KiB without upload records, and its copy outside the case folder.
put_big_log() {
    for i in $(seq 1 800); do printf 'line %s of a log that fills a small disk quickly\r\n' "$i"; done >"$1"
    cp "$1" "$OUTPUT/old.log"
}
check_log_kept() { check "the log" "$(cmp "$1" "$OUTPUT/old.log" && echo kept)" "kept"; }
check_temporary_is_beginning() {
    if [ ! -e "$1" ] || cmp -s -n "$(stat -c %s "$1")" "$1" "$OUTPUT/old.log"; then pass; else
        fail "$1 is not a beginning of the copy"
    fi
}
# The exit status and a failure line at one of the places given.
check_failure_at_one_of() {
    local number=$1 places=$2
    if [[ "$ERR" =~ ^Error\ $number\ \ at\ pgm-ctr:\ ($places)\ $'\n' ]]; then
        check_failure "$number" "${BASH_REMATCH[1]}"
    else
        fail "console: [$ERR] is not failure $number at $places"
    fi
}

new_case "a disk that fills while the temporary log is written"
mount_on -t tmpfs -o size=64k tmpfs "$DIR" && cd "$DIR"
put_big_log OPUS.LOG
run_touchlog OPUS.LOG
check_failure_at_one_of 61 "10|11"
check_log_kept OPUS.LOG
check_temporary_is_beginning OPUS.\$\$\$

# The copy is written a block at a time, each before the uploads of its records are touched: a
# disk that fills in any block ends the run with the blocks before it whole in the copy, their
# uploads dated, and no upload of that block or a later one touched. The uploads lie outside the
# small disk, which holds only the log and its copy.
new_case "a disk that fills in each block of the copy"
if ! strace -qq -o /dev/null -e trace=none true 2>/dev/null; then
    say_skipped "SKIPPED $CASE: strace, which finds the blocks, cannot trace a program here"
else
    mkdir uploads
    awk -v uploads="$DIR/uploads" 'BEGIN { for (i = 1; i <= 12000; i++)
        if (i % 400 == 0) printf "= 21 Dec 22:19:02 OPUS UL-  %s/UP%05d.ZIP\r\n", uploads, i
        else printf "+ 21 Dec 22:19:02 OPUS line %05d of a night of callers, padded to a hundred bytes....\r\n", i }' \
        >"$OUTPUT/old.log"
    for n in $(sed -n 's/.*UL-  .*\/\(UP[0-9]*\.ZIP\)\r$/\1/p' "$OUTPUT/old.log"); do put "uploads/$n" "$n"; done
    # A run with room for all: the new log, and where each block begins, from its writes.
    mkdir clean && cp "$OUTPUT/old.log" clean/OPUS.LOG
    # The leak checker of a sanitized build stops a traced program itself (allow_tracing).
    (cd clean && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        strace -y -qq -o "$OUTPUT/writes" -e trace=write "$TOUCHLOG" OPUS.LOG) ||
        fail "a run with room for the whole copy"
    cp clean/OPUS.LOG "$OUTPUT/new.log"
    mapfile -t blocks < <(awk -F'[ =]+' '/OPUS\.\$\$\$>/ { print total + 0, $NF; total += $NF }' "$OUTPUT/writes")
    check "blocks of the copy" "$((${#blocks[@]} >= 4))" 1
    log_pages=$(( ($(stat -c %s "$OUTPUT/old.log") + 4095) / 4096 ))
    for block in "${!blocks[@]}"; do
        read -r start size <<<"${blocks[block]}"
        # Room for the blocks before this one and about half of it.
        room=$(( (start + size / 2) / 4096 * 4096 ))
        mkdir "disk$block"
        mount_on -t tmpfs -o size=$((log_pages * 4096 + room)) tmpfs "$DIR/disk$block"
        cp "$OUTPUT/old.log" "disk$block/OPUS.LOG"
        touch -d "$PAST" uploads/*
        (cd "disk$block" && run_touchlog OPUS.LOG)
        check_failure_at_one_of 61 "10|11"
        check_log_kept "disk$block/OPUS.LOG"
        copied=$(stat -c %s "disk$block/OPUS.\$\$\$")
        check "the blocks before $block whole in the copy" "$((copied >= start))" 1
        check "the copy a beginning of the new log" \
            "$(cmp -n "$copied" "disk$block/OPUS.\$\$\$" "$OUTPUT/new.log" && echo so)" so
        dated=0 wrong=0
        while IFS=: read -r offset line; do
            name=uploads/${line##*/}
            name=${name%$'\r'}
            if [ "$(stat -c %Y "$name")" -ge "$STARTED" ]; then
                dated=$((dated + 1))
                [ "$offset" -lt "$start" ] || wrong=$((wrong + 1))
            else
                [ "$offset" -ge "$start" ] || wrong=$((wrong + 1))
            fi
        done < <(grep -a -b 'UL-  ' "$OUTPUT/old.log")
        check "uploads dated against their blocks, with the disk full in block $block ($dated dated)" \
            "$wrong" 0
    done
fi

new_case "no inode left for the temporary log"
mount_on -t tmpfs -o size=1m,nr_inodes=2 tmpfs "$DIR" && cd "$DIR"  # the folder and the log
put_big_log OPUS.LOG
run_touchlog OPUS.LOG
check_failure 61 9
check_log_kept OPUS.LOG
check_absent OPUS.\$\$\$

new_case "a read-only medium holding the log and the uploads"
mkdir disk medium
put disk/UP.ZIP 'up'
put_lines disk/OPUS.LOG "$(record UP.ZIP)"
mount_on --bind disk "$DIR/medium" && mount -o remount,bind,ro medium
take_snapshot
run_touchlog medium/OPUS.LOG
check_failure 70 9
check_unchanged

new_case "an upload on a read-only medium"
mkdir disk medium
put disk/UP.ZIP 'up'
mount_on --bind disk "$DIR/medium" && mount -o remount,bind,ro medium
put_lines OPUS.LOG 'first' "$(record medium/UP.ZIP)"
cp OPUS.LOG "$OUTPUT/old.log"
run_touchlog OPUS.LOG
check_failure 70 12
check_log_kept OPUS.LOG
check_lines OPUS.\$\$\$ 'first'
check_not_redated disk/UP.ZIP

# The signal that the limit sends would end the run without a failure line, whatever the parent
# left it at.
# how the limit is set | the command that sets it
while IFS='|' read -r name wrap; do
    new_case "a file-size limit: $name"
    put_big_log OPUS.LOG
    eval "WRAP=($wrap)"
    run_touchlog OPUS.LOG
    check_failure_at_one_of 61 "10|11"
    WRAP=()
    check_log_kept OPUS.LOG
    check_temporary_is_beginning OPUS.\$\$\$
    run_touchlog OPUS.LOG
    check_success
    check_log_kept OPUS.LOG  # it had no records, so the new log is the same
done <<'ROWS'
prlimit, SIGXFSZ as the parent left it|prlimit --fsize=4096
prlimit, SIGXFSZ ignored by the parent|bash -c 'trap "" XFSZ; exec "$@"' ignoring-sigxfsz prlimit --fsize=4096
the shell's ulimit -f 1|bash -c 'ulimit -f 1 && exec "$@"' with-ulimit
ROWS

new_case "a file system that keeps no access lists and grants no leases"
mount_on -t ramfs ramfs "$DIR" && cd "$DIR"
put UP.ZIP 'up'
put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
if setfacl -m u:42161:rw UP.ZIP 2>/dev/null; then
    say_skipped "SKIPPED $CASE: ramfs keeps access lists here"
else
    run_touchlog OPUS.LOG
    check_success
    check_lines OPUS.LOG 'first' "$(handled UP.ZIP)"
fi

# From the tightest address-space limit under which the program starts at all, up to one under
# which it completes: each run ends with an out-of-memory failure line, or completes; it never
# aborts. Below that, the loader itself gives up (127) before touchlog runs.
new_case "tight memory from the start"
if [ -n "${TOUCHLOG_SANITIZED:-}" ]; then
    say_skipped "SKIPPED $CASE: the sanitizers' runtime reserves more address space than any limit leaves"
else
    mkdir FILES
    put FILES/game.zip 'PK'
    put_lines "$OUTPUT/old.log" 'first' "$(record 'FILES\GAME.ZIP')" "$(record NEW.ZIP)"
    run_limited() {
        cp "$OUTPUT/old.log" OPUS.LOG
        rm -f OPUS.\$\$\$ NEW.ZIP
        WRAP=(bash -c 'ulimit -v "$0" && exec "$@"' "$1")
        run_touchlog OPUS.LOG
        WRAP=()
    }
    limit=1024
    while run_limited $limit && [ "$STATUS" -eq 127 ] && [ $limit -lt 65536 ]; do
        limit=$((limit + 256))
    done
    limit=$((limit - 256))
    seen=""
    completed=0
    for _ in $(seq 1 400); do
        run_limited $limit
        if [ "$STATUS" -eq 0 ]; then
            completed=$((completed + 1))
            check_lines OPUS.LOG 'first' "$(handled 'FILES\GAME.ZIP')" "$(handled NEW.ZIP)"
            [ $completed -ge 16 ] && break
        elif [ "$STATUS" -eq 127 ] && [ -z "$seen" ]; then
            :  # the loader's limit, below the program's
        elif [[ "$ERR" =~ ^Error\ (7|14)\ \ at\ pgm-ctr:\ ([0-9]+)\ $'\n' ]] &&
            [ "${BASH_REMATCH[1]}" -eq "$STATUS" ]; then
            seen+=" $STATUS@${BASH_REMATCH[2]}"
            check_console "$STATUS" "${BASH_REMATCH[2]}"
            check_log_kept OPUS.LOG
        else
            fail "under ulimit -v $limit: status $STATUS, [$(head -c 200 <<<"$ERR")]"
            seen+=" $STATUS"
        fi
        limit=$((limit + 4))
    done
    check "runs that completed at the top of the scan" "$completed" 16
    # The tightest limits leave too little to set the run up at all.
    check "a failure while the run was set up, among them" "$(grep -c ' 14@32' <<<"$seen")" 1
    printf 'tight memory, the failures seen below %s KiB (status@location x runs):%s\n' "$limit" \
        "$(tr ' ' '\n' <<<"${seen# }" | uniq -c | awk '{printf " %s x%s", $2, $1}')"
fi

new_case "a folder that the user may not write"
if ! setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    say_skipped "SKIPPED $CASE: cannot run as another user here"
else
    chmod 755 "$SCRATCH" "$DIR"
    put_lines OPUS.LOG 'x'
    chown 65534:65534 OPUS.LOG
    take_snapshot
    WRAP=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    run_touchlog OPUS.LOG
    WRAP=()
    check_failure 75 9
    check_unchanged
fi

finish
