#!/usr/bin/env bash
# A board hosted in DOSBox, set up by the lines of the README's section on it as they stand there,
# with the board's folder where the README has /srv/bbs, on a board that belongs to a board user
# of the test's own making: DOSBox, run as that user, starts the board from its [autoexec] lines,
# and the board (DOS commands in its start batch) writes uploads and records with a drive, from
# the drive's root and relative. touchlog handles the log on the host by the README's nightly
# lines: the crontab line in cron's environment as root, and the timer's service with its
# drop-in; DOS then sees the new dates, the marks and the unchanged bytes. (The board that runs
# round the clock is dosbox_round_the_clock_test.sh's.)
source "$(dirname "$0")/lib.sh"
ROOT_NEEDED_FOR="to make the board's user and to run touchlog from root's crontab"
source "$(dirname "$0")/dosbox_board.sh"

new_case "a board in DOSBox, touchlog on the host, by the README"
make_dosbox_board
check "the [autoexec] lines" "$(AUTOEXEC_LINES | head -n 1)" "mount c $BOARD"
check "the drive map of the mount line" "$(CRONTAB_LINE | grep -o "TOUCHLOG_DRIVES='[^']*'")" \
    "TOUCHLOG_DRIVES='C=$BOARD'"

# Night 1: an upload with a drive, one from the drive's root and one relative, which DOS finds
# in C:\OPUS.
board_batch 'echo PK archive of a game> C:\FILES\GAME.ZIP' \
    'echo the rules of the board> \FILES\RULES.TXT' \
    'echo notes of the night> FILES\NOTES.TXT' \
    "echo + 21 Dec 22:00:01 OPUS Begin, board up for the night>> C:\\OPUS\\OPUS.LOG" \
    "echo ${RECORD_PREFIX}OPUS UL-  C:\\FILES\\GAME.ZIP>> C:\\OPUS\\OPUS.LOG" \
    "echo ${RECORD_PREFIX}OPUS UL-  \\FILES\\RULES.TXT>> C:\\OPUS\\OPUS.LOG" \
    "echo ${RECORD_PREFIX}OPUS UL-  FILES\\NOTES.TXT>> C:\\OPUS\\OPUS.LOG"
run_board
check "what DOS wrote" "$(ls "$BOARD/FILES" "$BOARD/OPUS/FILES" | tr '\n' ' ')" \
    "$BOARD/FILES: GAME.ZIP RULES.TXT  $BOARD/OPUS/FILES: NOTES.TXT "
check "the log's owner" "$(stat -c %U "$BOARD/OPUS/OPUS.LOG")" "$BOARD_USER"
cp "$BOARD/FILES/GAME.ZIP" "$SCRATCH/game.zip"
# The uploads arrived with the dates they had elsewhere.
touch -d "$PAST" "$BOARD"/FILES/* "$BOARD"/OPUS/FILES/*

# By the crontab line, as cron runs it for root: sh, PATH=/usr/bin:/bin, and touchlog where the
# line names it.
cron_command=$(CRONTAB_LINE | cut -d ' ' -f 6-)
touchlog_path=$(grep -oE '(^| )/[^ ]*/touchlog( |$)' <<<"$cron_command" | tr -d ' ')
check "the crontab line's touchlog" "$touchlog_path" /usr/bin/touchlog
run_cron_line() {
    WRAP=(env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME=/ sh -c "${cron_command//$touchlog_path/$TOUCHLOG}")
    run_program
    WRAP=()
}
run_cron_line
check_success
check_redated "$BOARD/FILES/GAME.ZIP"
check_redated "$BOARD/FILES/RULES.TXT"
check_redated "$BOARD/OPUS/FILES/NOTES.TXT"
check_lines "$BOARD/OPUS/OPUS.LOG" '+ 21 Dec 22:00:01 OPUS Begin, board up for the night' \
    "$(handled 'C:\FILES\GAME.ZIP')" "$(handled '\FILES\RULES.TXT')" "$(handled 'FILES\NOTES.TXT')"

# Night 2, by the crontab line again: only the new records are handled.
board_batch 'echo the second night> FILES\SECOND.TXT' \
    "echo ${RECORD_PREFIX}OPUS UL-  FILES\\SECOND.TXT>> C:\\OPUS\\OPUS.LOG" \
    "echo ${RECORD_PREFIX}OPUS UL-  \\FILES\\NEW.TXT>> C:\\OPUS\\OPUS.LOG"
run_board
# Back in the past, so that a second dating of a handled upload would show.
touch -d "$PAST" "$BOARD/OPUS/FILES/SECOND.TXT" "$BOARD/FILES/GAME.ZIP"
run_cron_line
check_success
check_redated "$BOARD/OPUS/FILES/SECOND.TXT"
check_not_redated "$BOARD/FILES/GAME.ZIP"
check "the made upload's owner" "$(stat -c %U "$BOARD/FILES/NEW.TXT")" "$BOARD_USER"
check "the new log's owner" "$(stat -c %U:%G "$BOARD/OPUS/OPUS.LOG")" "$BOARD_USER:$BOARD_USER"

# Night 3, by the timer's service for the log that the timer line names.
new_case "the timer's service on the board's log, by the README"
if ! can_run_service; then
    say_skipped "SKIPPED $CASE: needs root, who may narrow its capabilities with setpriv"
else
    board_batch 'echo the third night> FILES\THIRD.TXT' 'echo from the root> \FILES\ROOT3.TXT' \
        "echo ${RECORD_PREFIX}OPUS UL-  FILES\\THIRD.TXT>> C:\\OPUS\\OPUS.LOG" \
        "echo ${RECORD_PREFIX}OPUS UL-  \\FILES\\ROOT3.TXT>> C:\\OPUS\\OPUS.LOG"
    run_board
    touch -d "$PAST" "$BOARD/OPUS/FILES/THIRD.TXT" "$BOARD/FILES/ROOT3.TXT"
    instance_log=$(TIMER_LINE | sed -n 's/.*systemd-escape --path \([^)]*\)).*/\1/p')
    check "the timer's log" "$instance_log" "$BOARD/OPUS/OPUS.LOG"
    code_block '^Environment=TOUCHLOG_DRIVES=[^ ]*$' >"$OUTPUT/drop-in.conf"
    check "the drop-in's drives" "$(grep -c "^Environment=TOUCHLOG_DRIVES=C=$BOARD\$" "$OUTPUT/drop-in.conf")" 1
    run_service "$instance_log" "$OUTPUT/drop-in.conf"
    check_success_saying 'line 7: FILES\THIRD.TXT: re-date' 'line 8: \FILES\ROOT3.TXT: re-date'
    check_redated "$BOARD/OPUS/FILES/THIRD.TXT"
    check_redated "$BOARD/FILES/ROOT3.TXT"
fi

new_case "DOS sees what touchlog did"
board_batch 'dir C:\FILES > C:\DIR.TXT' 'dir C:\OPUS\FILES > C:\DIR2.TXT' \
    'type C:\OPUS\OPUS.LOG > C:\LOG.TXT' 'copy C:\FILES\GAME.ZIP C:\GAME.OUT'
run_board
today=$(date +%d-%m-%Y)
check "DOS sees the date of NOTES.TXT" "$(grep -c "^NOTES    TXT .* $today " "$BOARD/DIR2.TXT")" 1
check "DOS sees the date of SECOND.TXT" "$(grep -c "^SECOND   TXT .* $today " "$BOARD/DIR2.TXT")" 1
# Handled on the first night and set back since: no later night dated it again.
check "DOS sees the old date of GAME.ZIP" "$(grep -c "^GAME     ZIP .* $(date -d "$PAST" +%d-%m-%Y) " "$BOARD/DIR.TXT")" 1
check "the marked log as DOS types it" "$(head -n 4 "$BOARD/LOG.TXT")" \
    "$(printf '%s\r\n' '+ 21 Dec 22:00:01 OPUS Begin, board up for the night' \
        "$(handled 'C:\FILES\GAME.ZIP')" "$(handled '\FILES\RULES.TXT')" \
        "$(handled 'FILES\NOTES.TXT')" | head -n 4)"
check "the second night's record" "$(grep -c 'OPUs UL-  FILES\\SECOND.TXT' "$BOARD/LOG.TXT")" 1
check "the bytes DOS reads" "$(cmp "$BOARD/GAME.OUT" "$SCRATCH/game.zip" && echo same)" "same"

finish
