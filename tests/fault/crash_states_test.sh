#!/usr/bin/env bash
# Every state that a loss of power can leave the board in, at every moment of a real run: the
# run's calls that change or sync files and folders are recorded by strace and replayed into a
# strict model, in which only what was synced is certain (see crash_states.py). In every state the
# log is the old one or the complete new one, the uploads keep their bytes, and no record that the
# log shows as handled has an upload whose new date, or whose made file, might be lost; after the
# run, the new log and every new date are certain. Once with few uploads, which are synced one by
# one, and once with many, whose file system is synced whole.
source "$(dirname "$0")/../e2e/lib.sh"
SKIPPED=77
CHECKER=$(realpath "$(dirname "$0")/crash_states.py")
TRACED=openat,open,creat,write,pwrite64,ftruncate,utimensat,fsync,fdatasync,syncfs,sync,rename
TRACED=$TRACED,renameat,renameat2,unlink,unlinkat,close,dup,dup2,dup3,fcntl,lseek,read

if ! strace -qq -o /dev/null -e trace=none true 2>/dev/null; then
    say_skipped "SKIPPED: strace cannot trace a program here"
    exit $SKIPPED
fi
if ! command -v python3 >/dev/null; then
    say_skipped "SKIPPED: the model needs python3"
    exit $SKIPPED
fi
allow_tracing

# An upload under a DOS name, an empty one, and missing ones made in the log's folder and in
# another, around a record handled before.
few_uploads() {
    put FILES/GAME.ZIP 'PK\x03\x04 the archive'
    put EMPTY.DAT ''
    put_lines OPUS.LOG '+ 21 Dec 22:00:01 OPUS Begin' "$(record 'files\Game.Zip')" \
        "$(record EMPTY.DAT)" "$(handled OLD.ZIP)" "$(record MISSING.ZIP)" \
        "$(record 'FILES\NEW.ZIP')" '+ 22 Dec 05:00:00 OPUS End'
    UPLOADS=(FILES/GAME.ZIP EMPTY.DAT MISSING.ZIP FILES/NEW.ZIP)
}

# Sixteen: twelve there, under DOS names and exact ones, and four missing, in both folders. Past
# the eighth, those that are there are dated through a look at each (O_PATH), and their file
# system is synced through a folder's descriptor.
many_uploads() {
    local n lines=('+ 21 Dec 22:00:01 OPUS Begin')
    UPLOADS=()
    for n in $(seq 1 12); do
        put "FILES/UP$n.ZIP" "upload $n"
        if [ $((n % 2)) -eq 0 ]; then
            lines+=("$(record "FILES\\UP$n.ZIP")")
        else
            lines+=("$(record "FILES/UP$n.ZIP")")
        fi
        UPLOADS+=("FILES/UP$n.ZIP")
        case $n in
            3) lines+=("$(record 'FILES\NEW1.ZIP')" "$(record NEW2.ZIP)") ;;
            10) lines+=("$(record 'FILES\NEW3.ZIP')" "$(record NEW4.ZIP)") ;;
        esac
    done
    UPLOADS+=(FILES/NEW1.ZIP NEW2.ZIP FILES/NEW3.ZIP NEW4.ZIP)
    put_lines OPUS.LOG "${lines[@]}"
}

# Sets REPORT and JUDGED (the checker's status) for the board in the current folder, from the
# recorded run; the checker's further options come as arguments.
judge_run() {
    REPORT=$(python3 "$CHECKER" check "$OUTPUT/state" "$OUTPUT/trace" --log OPUS.LOG \
        --temporary 'OPUS.$$$' --new "$OUTPUT/new.log" "${UPLOADS[@]/#/--upload=}" "$@" 2>&1)
    JUDGED=$?
}

for board in few_uploads many_uploads; do
    new_case "$board: every state of a power cut during and after the run"
    $board
    mkdir "$OUTPUT/clean" && cp -pR . "$OUTPUT/clean"
    (cd "$OUTPUT/clean" && "$TOUCHLOG" OPUS.LOG) || fail "a clean run on a copy of the board"
    cp "$OUTPUT/clean/OPUS.LOG" "$OUTPUT/new.log"
    python3 "$CHECKER" scan . >"$OUTPUT/state"
    run_program strace -f -y -tt -qq -s 65536 -xx -o "$OUTPUT/trace" -e signal=none \
        -e trace="$TRACED" "$TOUCHLOG" OPUS.LOG
    check_success
    check "the log" "$(cmp OPUS.LOG "$OUTPUT/new.log" && echo new)" new
    if [ "$board" == many_uploads ]; then
        check "uploads dated through a look" \
            "$(grep -c 'utimensat([0-9]*<[^>]*>, "", NULL, AT_EMPTY_PATH) = 0' "$OUTPUT/trace")" 6
    fi
    judge_run
    echo "$board: ${REPORT##*$'\n'}"
    check "wrong states" "$JUDGED:$(printf '%s\n' "$REPORT" | grep -v '^[0-9]* crash points' | head -n 5)" "0:"
    # The model sees the fault it is there for: without the syncs that come before the copy's, a
    # marked record's upload may lose its date, also after the run.
    judge_run --drop-syncs-before-copy
    check "wrong states without the uploads' syncs" \
        "$JUDGED:$(printf '%s\n' "$REPORT" | grep -c 'new log.*date old\|new log.*missing')" \
        "1:$(printf '%s\n' "$REPORT" | grep -c 'states wrong')"
done

finish
