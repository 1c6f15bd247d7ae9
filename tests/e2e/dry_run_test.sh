#!/usr/bin/env bash
# The dry run against the run on random boards (dry_run_boards.py): on each board the dry run
# changes nothing, and its every line, and its exit status, is what the run then does, with and
# without --keep-going. As root, every board belongs to a board user, as on a real board, and
# the runs are root's nightly runs. TOUCHLOG_DRY_RUN_BOARDS and TOUCHLOG_DRY_RUN_SEED choose other
# boards; a board that fails is told with the seed and number that make it again.
source "$(dirname "$0")/lib.sh"
HERE=$(dirname "$(realpath "$0")")

if [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED: thousands of runs of touchlog.exe under Wine take too long; the Linux boards stand for both"
    exit 77
fi
if ! command -v python3 >/dev/null; then
    say_skipped "SKIPPED: python3 is not installed (apt-get install python3)"
    exit 77
fi
CASE="the dry run against the run on random boards"
owner=()
if [ "$(id -u)" -eq 0 ] && make_user; then
    chmod 755 "$SCRATCH"
    owner=(--owner "$MADE_UID:$MADE_GID")
fi
python3 -B "$HERE/dry_run_boards.py" "$TOUCHLOG" "$SCRATCH" --boards "${TOUCHLOG_DRY_RUN_BOARDS:-2000}" \
    --seed "${TOUCHLOG_DRY_RUN_SEED:-33}" "${owner[@]}" && pass || fail "boards where the dry run did not foresee the run"
finish
