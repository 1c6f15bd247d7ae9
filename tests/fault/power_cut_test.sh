#!/usr/bin/env bash
# Real power cuts, on file systems in loop-mounted images: right after a run that exited 0, the
# file system is shut down without writing what its journal still holds (FS_IOC_SHUTDOWN with
# NOLOGFLUSH), which leaves on the image what a cut of the power would leave, and is mounted
# again. The new log is there, every upload has its new date and every file made for a missing
# upload is there: with few uploads, synced one by one, and with many, whose file system is synced
# whole. On each of ext4, xfs and btrfs whose tools and kernel support are here.
SKIPPED=77
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: loop devices and mounts need root"
    exit $SKIPPED
fi
if [ -z "${TOUCHLOG_IN_NAMESPACE:-}" ]; then
    export TOUCHLOG_IN_NAMESPACE=1
    if unshare -m --propagation private true 2>/dev/null; then
        exec unshare -m --propagation private bash "$0" "$@"
    fi
    echo "SKIPPED: no private mount namespace can be had here"
    exit $SKIPPED
fi
source "$(dirname "$0")/../e2e/lib.sh"
LOOPS=()
at_exit 'umount -l "$SCRATCH"/mnt-* 2>/dev/null; for l in "${LOOPS[@]}"; do losetup -d "$l"; done'
IMAGE_SIZE=320M  # the least that xfs takes
declare -A MKFS_OPTIONS=([ext4]="-q -F" [xfs]="-q -f" [btrfs]="-q -f")

# FS_IOC_SHUTDOWN, _IOR('X', 125, __u32), with FS_GOING_DOWN_NOLOGFLUSH.
shut_down_without_log() {
    python3 -c 'import fcntl, os, struct, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.ioctl(fd, 0x8004587d, struct.pack("I", 2))' "$1" 2>/dev/null
}

few_uploads() {
    put FILES/GAME.ZIP 'PK\x03\x04 the archive'
    put EMPTY.DAT ''
    put_lines OPUS.LOG '+ 21 Dec 22:00:01 OPUS Begin' "$(record 'files\Game.Zip')" \
        "$(record EMPTY.DAT)" "$(record MISSING.ZIP)" "$(record 'FILES\NEW.ZIP')"
    UPLOADS=(FILES/GAME.ZIP EMPTY.DAT MISSING.ZIP FILES/NEW.ZIP)
}
many_uploads() {
    local n lines=()
    UPLOADS=()
    for n in $(seq 1 12); do
        [ $((n % 3)) -ne 0 ] && put "FILES/UP$n.ZIP" "upload $n"
        lines+=("$(record "FILES\\UP$n.ZIP")")
        UPLOADS+=("FILES/UP$n.ZIP")
    done
    put_lines OPUS.LOG "${lines[@]}"
}

tried=0
for fs in ext4 xfs btrfs; do
    if ! command -v "mkfs.$fs" >/dev/null || ! grep -qw "$fs" /proc/filesystems; then
        say_skipped "SKIPPED $fs: no mkfs.$fs, or no $fs in this kernel"
        continue
    fi
    image=$SCRATCH/$fs.img mount_point=$SCRATCH/mnt-$fs
    truncate -s "$IMAGE_SIZE" "$image"
    # shellcheck disable=SC2086
    mkfs."$fs" ${MKFS_OPTIONS[$fs]} "$image" >/dev/null 2>&1 || { fail "mkfs.$fs"; continue; }
    if ! loop=$(losetup -f --show "$image" 2>/dev/null); then
        say_skipped "SKIPPED $fs: no loop device can be had here"
        continue
    fi
    LOOPS+=("$loop")
    mkdir -p "$mount_point"
    for board in few_uploads many_uploads; do
        new_case "$fs, $board: a power cut right after the run"
        mount "$loop" "$mount_point" || { fail "mount $fs"; continue; }
        mkdir "$mount_point/board" && cd "$mount_point/board" || exit 1
        $board
        cp -pR . "$OUTPUT/clean" && (cd "$OUTPUT/clean" && "$TOUCHLOG" OPUS.LOG) || fail "a clean run"
        sync -f .
        run_touchlog OPUS.LOG
        check_success
        if ! shut_down_without_log "$mount_point"; then
            say_skipped "SKIPPED $CASE: $fs cannot be shut down here"
            cd / && umount "$mount_point"
            continue
        fi
        tried=$((tried + 1))
        cd / && umount "$mount_point" && mount "$loop" "$mount_point" && cd "$mount_point/board" || exit 1
        check "the log after the cut" "$(cmp OPUS.LOG "$OUTPUT/clean/OPUS.LOG" && echo new)" new
        for upload in "${UPLOADS[@]}"; do
            if [ ! -e "$upload" ]; then
                fail "$upload is gone after the cut"
            elif cmp -s "$upload" "$OUTPUT/clean/$upload"; then
                check_redated "$upload"
            else
                fail "$upload lost its bytes"
            fi
        done
        cd / && umount "$mount_point"
        wipefs -q -a "$loop" >/dev/null 2>&1
        # shellcheck disable=SC2086
        mkfs."$fs" ${MKFS_OPTIONS[$fs]} "$loop" >/dev/null 2>&1 || fail "mkfs.$fs again"
    done
done
if [ "$tried" -eq 0 ]; then
    say_skipped "SKIPPED: no file system here could be cut"
    exit $SKIPPED
fi

finish
