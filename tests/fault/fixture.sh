# The board that the fault sweeps run on: a log with records for an ordinary upload (under a DOS
# name), an empty one and a missing one, and the log that a clean run makes of it.
# Sourced after lib.sh; FAULTY is the fault-injecting binary, the second argument.
FAULTY=$(realpath "$2")
FIXTURE=$SCRATCH/fixture
mkdir -p "$FIXTURE"
put "$FIXTURE/FILES/GAME.ZIP" 'PK\x03\x04 the archive'
put "$FIXTURE/EMPTY.DAT" ''
put_lines "$FIXTURE/OPUS.LOG" \
    '+ 21 Dec 22:00:01 OPUS Begin, board up for the night' \
    "$(record 'files\Game.Zip')" \
    '= 21 Dec 22:14:37 OPUS Caller: Ann Example of Springfield' \
    "$(record EMPTY.DAT)" \
    "$(handled OLD.ZIP)" \
    "$(record MISSING.ZIP)" \
    '+ 22 Dec 05:00:00 OPUS End of log for the night'
# Its upload records, in the order of the log, as the detail line names them.
FIXTURE_UPLOADS=('files\Game.Zip (line 2' 'EMPTY.DAT (line 4' 'MISSING.ZIP (line 6')
OLD_LOG=$SCRATCH/old.log
cp "$FIXTURE/OPUS.LOG" "$OLD_LOG"
NEW_LOG=$SCRATCH/new.log
cp -R "$FIXTURE" "$SCRATCH/clean-run"
(cd "$SCRATCH/clean-run" && "$TOUCHLOG" OPUS.LOG && cp OPUS.LOG "$NEW_LOG") || exit 1
touch -d "$PAST" "$FIXTURE"/* "$FIXTURE"/FILES/*

# The location of the step that writes the new log's byte at the offset: 11 for a byte of a line
# end, 10 for one of a line's text (the fixture's lines hold no CR or LF of their own).
copy_step_at() {
    case $(od -An -tx1 -j "$1" -N 1 "$NEW_LOG" | tr -d ' ') in
    0d | 0a) echo 11 ;;
    *) echo 10 ;;
    esac
}

# A fresh copy of the fixture as the current folder of a new case.
new_fixture_case() {
    new_case "$1"
    cp -pR "$FIXTURE"/* .
}

# Runs touchlog_faulty on the fixture with the fault; sets STATUS, OUT, ERR and CALLS_FILE.
run_faulty() {
    CALLS_FILE=$OUTPUT/calls
    TOUCHLOG_FAULT=$1 TOUCHLOG_CALL_LOG=$CALLS_FILE run_program "$FAULTY" OPUS.LOG
}

# After the file-system call of the number failed at the location, only the closing of what is
# still open: the upload that a step after its open failed on, and, after a step on an upload,
# the cut of the copy back to its record's line; then everything.
check_calls_after_failure() {
    local number=$1 location=$2 after=()
    if [ "$location" -ge 13 ] && [ "$location" -le 16 ]; then
        after+=("close 17")
    fi
    if [ "$location" -ge 12 ] && [ "$location" -le 17 ]; then
        after+=("cutShort 48")
    fi
    after+=("closeAll 19")
    check "calls after the failure" "$(tail -n +$((number + 1)) "$CALLS_FILE")" \
        "$(for i in "${!after[@]}"; do echo "$((number + 1 + i)) ${after[i]}"; done)"
}

# What must hold after any run, however it ended: the log is the old one or the complete new one,
# the uploads hold their bytes, a temporary log holds a beginning of the new log, and nothing
# went to standard output.
check_nothing_lost() {
    if cmp -s OPUS.LOG "$OLD_LOG" || cmp -s OPUS.LOG "$NEW_LOG"; then pass; else
        fail "the log is neither the old nor the new one: $(od -An -c OPUS.LOG 2>&1 | head -c 200)"
    fi
    check_file FILES/GAME.ZIP 'PK\x03\x04 the archive'
    check_file EMPTY.DAT ''
    if [ ! -e MISSING.ZIP ] || [ ! -s MISSING.ZIP ]; then pass; else fail "MISSING.ZIP has bytes"; fi
    if [ ! -e OPUS.\$\$\$ ] || cmp -s -n "$(stat -c %s OPUS.\$\$\$)" OPUS.\$\$\$ "$NEW_LOG"; then
        pass
    else
        fail "the temporary log is not a beginning of the new log"
    fi
    check "standard output" "$OUT" ""
}
