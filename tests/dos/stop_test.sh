#!/usr/bin/env bash
# stop_test.sh TOUCHLOG.EXE STOPAT.EXE LINUX_TOUCHLOG
# DOSBox stopped at each step of the replacement, as a reset stops a machine, then a dry run and
# a normal run on what it left, in DOSBox and, on an identical copy, on Linux: every time the log
# is whole and the job done (every record marked, every upload there and dated, its bytes as they
# were), nothing is left behind (no OPUS.$$$, OPUS.$NL or kept OPUS.$01), the dry run foresaw
# what the run did, and no upload that the stopped run's complete copy marks is dated again.
#
# A step is each DOS call from the copy's commit on, when the copy is complete, to the run's last:
# STOPAT (tests/dos/stop_at.cpp) makes the calls before it, writes STOPPED.N and waits; DOSBox
# is then killed, losing what its own buffers held, as a machine without a write-behind cache
# loses nothing: a file is on the host once DOSBox closes it.
source "$(dirname "$0")/dosbox_batch.sh"
TOUCHLOG_EXE=$1
STOPAT_EXE=$2
LINUX_TOUCHLOG=$(realpath "$3")
PAST="2001-02-03 04:05:06"
RECORD="= 12 Dec 10:00:00 OPUS UL-  "
HANDLED="= 12 Dec 10:00:00 OPUs UL-  "
LOG="first\r\n${RECORD}GAME.ZIP\r\nmiddle\r\n${RECORD}NEW.ZIP\r\n${RECORD}FILES\\\\DEEP.ZIP\r\nlast\r\n"
NEW_LOG="first\r\n${HANDLED}GAME.ZIP\r\nmiddle\r\n${HANDLED}NEW.ZIP\r\n${HANDLED}FILES\\\\DEEP.ZIP\r\nlast\r\n"

dos_batch_start || exit 1
STOPS=$DOS_SCRATCH/stops
mkdir -p "$STOPS"

# The board, in a folder.
put_board() {
    mkdir -p "$1/FILES"
    printf "$LOG" >"$1/OPUS.LOG"
    printf 'PK game' >"$1/GAME.ZIP"
    printf 'PK deep' >"$1/FILES/DEEP.ZIP"
    cp "$STOPAT_EXE" "$1/STOPAT.EXE"
    find "$1" -type f -exec touch -d "$PAST" {} +
}

# Runs STOPAT with the argument in the folder, in a DOSBox start of its own, and ends DOSBox once
# the program has stopped (or has ended, for STOPAT 0). False where neither came within a minute.
stop_in() {
    local folder=$1 number=$2 pid waited=0
    {
        dos_conf max "$folder"
        printf 'STOPAT.EXE %s OPUS.LOG\nECHO done> ENDED\nexit\n' "$number"
    } >"$folder.conf"
    if [ ${#DOS_AS_USER[@]} -gt 0 ]; then
        chown -R nobody: "$DOS_SCRATCH"
    fi
    HOME=$DOS_SCRATCH/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        "${DOS_AS_USER[@]}" dosbox -conf "$folder.conf" -noconsole >"$folder.dosbox" 2>&1 &
    pid=$!
    until [ -e "$folder/STOPPED.$number" ] || [ -e "$folder/ENDED" ]; do
        if ! kill -0 "$pid" 2>/dev/null || [ $waited -ge 600 ]; then
            kill -KILL "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -f "$folder/STOPPED.$number" "$folder/ENDED" "$folder/STOPAT.EXE"
}

# The calls of a whole run, and the steps: from the first commit on.
put_board "$STOPS/whole"
stop_in "$STOPS/whole" 0 || { echo "FAIL: the run to count the calls did not end"; exit 1; }
mapfile -t CALLS < <(tr -d '\r' <"$STOPS/whole/CALLS.TXT")
first=0
for index in "${!CALLS[@]}"; do
    if [ "${CALLS[$index]}" == 68 ]; then
        first=$((index + 1))
        break
    fi
done
dos_check "the whole run commits its copy" "$([ $first -gt 0 ] && echo yes)" yes
dos_check "the whole run's new log" "$(cat -v "$STOPS/whole/OPUS.LOG")" "$(printf "$NEW_LOG" | cat -v)"
STEPS=$(seq "$first" "${#CALLS[@]}")

# Each stop, and what it left; then a copy of that for each host's normal run.
dos_copy "$TOUCHLOG_EXE" TOUCHLOG.EXE || exit 1
for step in $STEPS; do
    put_board "$STOPS/s$step"
    if ! stop_in "$STOPS/s$step" "$step"; then
        dos_check "STOPAT $step stopped" no yes
        continue
    fi
    LEFT[$step]=$(cd "$STOPS/s$step" && ls OPUS.* | tr '\n' ' ')
    cp -a "$STOPS/s$step" "$DOS_DRIVE/S$step"
    cp -a "$STOPS/s$step" "$DOS_SCRATCH/linux$step"
    dos_line "CD \\S$step"
    dos_line "C:\\TOUCHLOG.EXE --dry-run OPUS.LOG> C:\\S$step.DRY"
    dos_line "CALL C:\\LEVEL.BAT C:\\S$step.DLV"
    dos_line "C:\\TOUCHLOG.EXE -v OPUS.LOG> C:\\S$step.OUT"
    dos_line "CALL C:\\LEVEL.BAT C:\\S$step.LVL"
    dos_line "CD \\"
done
if [ ${#DOS_AS_USER[@]} -gt 0 ]; then
    chown -R nobody: "$DOS_SCRATCH"
fi
for step in $STEPS; do
    (cd "$DOS_SCRATCH/linux$step" 2>/dev/null &&
        HOME=/nonexistent "${DOS_AS_USER[@]}" timeout 30 "$LINUX_TOUCHLOG" --dry-run OPUS.LOG \
            >"../linux$step.dry" 2>&1 </dev/null
        HOME=/nonexistent "${DOS_AS_USER[@]}" timeout 30 "$LINUX_TOUCHLOG" -v OPUS.LOG \
            >"../linux$step.out" 2>"../linux$step.err" </dev/null
     echo $? >"../linux$step.status")
done
dos_batch_run || exit 1

# The board after a normal run: the new log, no file of the replacement left, each upload there
# with its bytes and a new date.
board_after() {
    local folder=$1 name
    cat -v "$folder/OPUS.LOG"
    echo
    (cd "$folder" && ls OPUS.* | tr '\n' ' ')
    echo
    for name in GAME.ZIP NEW.ZIP FILES/DEEP.ZIP; do
        printf '%s %s %s\n' "$name" "$(cat "$folder/$name" 2>/dev/null || echo missing)" \
            "$([ "$(stat -c %Y "$folder/$name" 2>/dev/null || echo 0)" -gt "$(date -d "$PAST" +%s)" ] && echo dated)"
    done
}
EXPECTED=$(printf "$NEW_LOG" | cat -v; echo; echo "OPUS.LOG "; printf '%s\n' "GAME.ZIP PK game dated" "NEW.ZIP  dated" "FILES/DEEP.ZIP PK deep dated")
for step in $STEPS; do
    [ -n "${LEFT[$step]:-}" ] || continue
    dos_check "stopped before call $step (${CALLS[step - 1]}h), leaving ${LEFT[$step]}then DOS: ERRORLEVEL" \
        "$(tr -d '\r\n ' <"$DOS_DRIVE/S$step.LVL")" 0
    dos_check "stopped before call $step, then DOS: the board" "$(board_after "$DOS_DRIVE/S$step")" "$EXPECTED"
    dos_check "stopped before call $step, then Linux: exit status" \
        "$(cat "$DOS_SCRATCH/linux$step.status")" 0
    dos_check "stopped before call $step, then Linux: the board" \
        "$(board_after "$DOS_SCRATCH/linux$step")" "$EXPECTED"
    # The dry run before that run foresaw what it did. Once the complete copy is under its own
    # name, its marks stand: no upload is dated a second time.
    dos_done=$(tr -d '\r' <"$DOS_DRIVE/S$step.OUT")
    linux_done=$(cat "$DOS_SCRATCH/linux$step.out")
    dos_check "stopped before call $step, then DOS: the dry run's ERRORLEVEL" \
        "$(tr -d '\r\n ' <"$DOS_DRIVE/S$step.DLV")" 0
    dos_check "stopped before call $step, then DOS: what the dry run foresaw" \
        "$(tr -d '\r' <"$DOS_DRIVE/S$step.DRY")" "$dos_done"
    dos_check "stopped before call $step, then Linux: what the dry run foresaw" \
        "$(cat "$DOS_SCRATCH/linux$step.dry")" "$linux_done"
    if [[ ${LEFT[$step]} == *'OPUS.$NL'* ]]; then
        dos_check "stopped before call $step, then DOS: uploads dated again" "$dos_done" ""
        dos_check "stopped before call $step, then Linux: uploads dated again" "$linux_done" ""
    fi
done
printf 'the steps, and what each stop left: '
for step in $STEPS; do printf '%s(%sh): %s; ' "$step" "${CALLS[step - 1]}" "${LEFT[$step]:-?}"; done
echo
dos_finish
