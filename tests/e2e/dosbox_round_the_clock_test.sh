#!/usr/bin/env bash
# The README's recipe for a DOSBox board that runs round the clock, as printed, on a board of a
# board user's: the board's start batch leaves DOSBox at its nightly event, and the host runs
# touchlog on the log and starts DOSBox again, night after night. Once by the README's loop, run
# as the board's user; once by the README's systemd service for the board, its lines run as
# systemd runs them (User=, WorkingDirectory=, Environment=, ExecStart=, then ExecStopPost=, and
# again for Restart=always), since no systemd runs here.
source "$(dirname "$0")/lib.sh"
ROOT_NEEDED_FOR="to make the board's user"
source "$(dirname "$0")/dosbox_board.sh"
NIGHTS=(MONDAY TUESDAY)

# What the board's nights leave: each night's upload re-dated after DOSBox wrote it, and every
# record marked.
check_nights() {
    local night
    STARTED=$NIGHTS_STARTED
    for night in "${NIGHTS[@]}"; do
        check_redated "$BOARD/OPUS/FILES/$night.TXT"
        check "$night's upload" "$(tr -d '\r' <"$BOARD/OPUS/FILES/$night.TXT")" "night $night"
    done
    check_lines "$BOARD/OPUS/OPUS.LOG" "$(handled 'FILES\MONDAY.TXT')" "$(handled 'FILES\TUESDAY.TXT')"
    check "the log's owner" "$(stat -c %U "$BOARD/OPUS/OPUS.LOG")" "$BOARD_USER"
}
JOURNAL_LINES='line 1: FILES\MONDAY.TXT: re-date
line 2: FILES\TUESDAY.TXT: re-date'

new_case "round the clock: the README's loop, as the board's user"
make_dosbox_board
code_block '^while true; do$' >"$BOARD/board.sh"
check "the loop's first line" "$(head -n 1 "$BOARD/board.sh")" '#!/bin/sh'
chown "$BOARD_USER:" "$BOARD/board.sh" && chmod 755 "$BOARD/board.sh"
# The host's commands as the loop finds them on its PATH: touchlog where a package puts it,
# logger into a file of the test's, and DOSBox, headless, with each night's batch in place, its
# upload set back to the date it had elsewhere once DOSBox is done; once the nights are over, it
# ends the loop, as a sysop would.
TOOLS=$OUTPUT/bin
mkdir -p "$TOOLS" && ln -s "$TOUCHLOG" "$TOOLS/touchlog"
for kept in journal nights dosbox.out; do : >"$OUTPUT/$kept" && chown "$BOARD_USER:" "$OUTPUT/$kept"; done
printf '#!/bin/sh\ncat >>%q\n' "$OUTPUT/journal" >"$TOOLS/logger"
for night in "${NIGHTS[@]}"; do
    night_of "$night"
    mv "$BOARD/OPUS/RUNBBS.BAT" "$OUTPUT/$night.BAT"
done
{
    printf '#!/bin/sh\n'
    printf 'night=$(echo %q | cut -d " " -f $(($(wc -l <%q) + 1)))\n' "${NIGHTS[*]}" "$OUTPUT/nights"
    printf '[ -n "$night" ] || exec kill -TERM $PPID\n'
    printf 'echo "$night" >>%q\n' "$OUTPUT/nights"
    printf 'cp %q/"$night".BAT %q\n' "$OUTPUT" "$BOARD/OPUS/RUNBBS.BAT"
    printf 'HOME=%q SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy %q "$@" >>%q 2>&1\n' \
        "$OUTPUT/home" "$(command -v dosbox)" "$OUTPUT/dosbox.out"
    printf 'status=$?\ntouch -d %q %q/"$night".TXT\nexit $status\n' "$PAST" "$BOARD/OPUS/FILES"
} >"$TOOLS/dosbox"
chmod 755 "$TOOLS"/*
chown "$BOARD_USER:" "$OUTPUT"/*.BAT
WRAP=("${AS_BOARD_USER[@]}" env "PATH=$TOOLS:/usr/bin:/bin" "$BOARD/board.sh")
RUN_TIMEOUT=150 run_program
NIGHTS_STARTED=$STARTED
WRAP=()
check "the nights that DOSBox ran" "$(tr '\n' ' ' <"$OUTPUT/nights")" "MONDAY TUESDAY "
check "what the journal got" "$(tr -d '\r' <"$OUTPUT/journal")" "$JOURNAL_LINES"
check_nights

new_case "round the clock: the README's service for the board, as systemd runs it"
make_dosbox_board
code_block '^ExecStopPost=' >"$OUTPUT/bbs.service"
unit_setting() { sed -n "s/^$1=//p" "$OUTPUT/bbs.service"; }
check "the board's user" "$(unit_setting User)" bbs
check "the service's restart" "$(unit_setting Restart)" always
check "the service's folder" "$(unit_setting WorkingDirectory)" "$BOARD/OPUS"
sed -i "s/^User=bbs$/User=$BOARD_USER/; s|/usr/bin/touchlog|$TOUCHLOG|" "$OUTPUT/bbs.service"
if command -v systemd-analyze >/dev/null; then
    check "systemd-analyze verify" "$(systemd-analyze verify --man=no "$OUTPUT/bbs.service" 2>&1)" ""
fi
# As systemd starts each command line: the user's, from the folder, with the unit's environment
# (and the user's home, which the board's user made here has not).
run_unit_command() {
    local command
    command=$(unit_setting "$1")
    read -r -a environment <<<"$(unit_setting Environment)"
    cd "$(unit_setting WorkingDirectory)" || return
    WRAP=(setpriv --reuid="$(unit_setting User)" --regid="$BOARD_USER" --init-groups
        env -i PATH=/usr/local/bin:/usr/bin:/bin "HOME=$OUTPUT/home" "${environment[@]}")
    eval "run_program $command"
    WRAP=()
    cd "$DIR" || return
}
journal=""
RUN_TIMEOUT=60
NIGHTS_STARTED=$(date +%s)
for night in "${NIGHTS[@]}"; do
    night_of "$night"
    run_unit_command ExecStart
    check "DOSBox's exit on $night" "$STATUS" 0
    touch -d "$PAST" "$BOARD/OPUS/FILES/$night.TXT"  # the date it had elsewhere
    run_unit_command ExecStopPost
    check "touchlog's exit on $night" "$STATUS" 0
    journal+=$OUT$ERR
done
check "what the journal got" "$(tr -d '\r' <<<"$journal")" "$JOURNAL_LINES"
check_nights

finish
