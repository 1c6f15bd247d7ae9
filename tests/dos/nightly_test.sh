#!/usr/bin/env bash
# nightly_test.sh TOUCHLOG.EXE OPUS.EXE
# A nightly event as a sysop writes it: the RUNBBS.BAT of the README's section "On DOS", as it
# stands there, in C:\OPUS, with OPUS.EXE (tests/dos/board.cpp) playing the board: each night it
# appends lines and two records to the log, writes one upload and names one that no one makes,
# and leaves at its event; the batch runs TOUCHLOG, checks its ERRORLEVEL and starts the board
# again; after five nights the board stays down. Every upload is dated once and never again (the
# board itself looks, in DOS's own dates, each morning), no line is lost, every record is marked,
# and nothing is left behind.
source "$(dirname "$0")/dosbox_batch.sh"
README=$(dirname "$(realpath "$0")")/../../README.md
NIGHTS=5

dos_batch_start || exit 1
OPUS=$DOS_DRIVE/OPUS
mkdir -p "$OPUS"
cp "$1" "$OPUS/TOUCHLOG.EXE" && cp "$2" "$OPUS/OPUS.EXE" || exit 1
# The README's batch lines, CR LF as DOS has them.
sed -n '/^## On DOS/,/^## /p' "$README" | sed -n '/^```bat/,/^```/p' | sed '1d;$d' |
    sed 's/$/\r/' >"$OPUS/RUNBBS.BAT"
dos_check "the README's RUNBBS.BAT runs TOUCHLOG" "$(grep -c '^TOUCHLOG ' "$OPUS/RUNBBS.BAT")" 1
started=$(date +%s)
dos_line 'CD \OPUS'
dos_line 'CALL RUNBBS.BAT'
dos_line 'CD \'
DOS_TIMEOUT=300
dos_batch_run || exit 1

dos_check "the board's own look at the dates each morning" \
    "$(tr -d '\r' <"$OPUS/BOARD.ERR" 2>/dev/null)" ""
dos_check "TOUCHLOG's ERRORLEVEL every night" "$(tr -d '\r' <"$OPUS/TOUCHLOG.ERR" 2>/dev/null)" ""
dos_check "the nights that the board played" "$(od -An -tu4 -N4 "$OPUS/BOARD.DAT" | tr -d ' ')" $NIGHTS
dos_check "every line of the board's, in order, each record marked" \
    "$(sed 's/OPUS UL-/OPUs UL-/' "$OPUS/ALL.TXT" | cat -v)" "$(cat -v "$OPUS/OPUS.LOG")"
dos_check "the records" "$(grep -c 'OPUs UL-' "$OPUS/OPUS.LOG")" $((2 * NIGHTS))
dos_check "what is left in C:\\OPUS" "$(cd "$OPUS" && ls | tr '\n' ' ')" \
    "ALL.TXT BOARD.DAT MISSING1.ZIP MISSING2.ZIP MISSING3.ZIP MISSING4.ZIP MISSING5.ZIP OPUS.EXE OPUS.LOG RUNBBS.BAT TOUCHLOG.EXE UPLOAD1.ZIP UPLOAD2.ZIP UPLOAD3.ZIP UPLOAD4.ZIP UPLOAD5.ZIP "
for night in $(seq $NIGHTS); do
    dos_check "night $night's upload, as the board wrote it" "$(cat "$OPUS/UPLOAD$night.ZIP")" \
        "PK an upload of the night"
    dos_check "night $night's missing upload, made empty" "$(stat -c %s "$OPUS/MISSING$night.ZIP")" 0
    dos_check "night $night's uploads dated during the test" \
        "$([ "$(stat -c %Y "$OPUS/UPLOAD$night.ZIP")" -ge "$started" ] && echo yes)" yes
done
dos_finish
