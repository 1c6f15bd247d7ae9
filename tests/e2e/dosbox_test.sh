#!/usr/bin/env bash
# A board hosted in DOSBox, set up by the lines of the README's section on it as they stand there,
# with the board's folder where the README has /srv/bbs, on a board that belongs to a board user
# of the test's own making: DOSBox, run as that user, starts the board from its [autoexec] lines,
# and the board (DOS commands in its start batch) writes uploads and records with a drive, from
# the drive's root and relative. touchlog handles the log on the host by the README's commands:
# the first as the board's user, the crontab line in cron's environment as root, and the timer's
# service with its drop-in; DOS then sees the new dates, the marks and the unchanged bytes.
source "$(dirname "$0")/lib.sh"
SKIPPED=77
README=$SOURCE_DIR/README.md

if [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED: DOSBox hosts the board on Linux; touchlog.exe has no DOSBox to share a drive with"
    exit $SKIPPED
fi
if ! command -v dosbox >/dev/null; then
    say_skipped "SKIPPED: dosbox is not installed (apt-get install dosbox)"
    exit $SKIPPED
fi
if [ "$(id -u)" -ne 0 ]; then
    say_skipped "SKIPPED: needs root, to make the board's user and to run touchlog from root's crontab"
    exit $SKIPPED
fi
CASE=setup
make_user || exit $SKIPPED
BOARD_USER=$MADE_USER
AS_BOARD_USER=(setpriv --reuid="$BOARD_USER" --regid="$BOARD_USER" --init-groups)
chmod 755 "$SCRATCH"

# The lines of the README's section on DOSBox, the board's folder put in.
section() {
    sed -n '/^## A board hosted in DOSBox/,/^## /p' "$README" | sed "s|/srv/bbs|$BOARD|g"
}
AUTOEXEC_LINES() { section | sed -n '/^\[autoexec\]/,/^```/p' | sed '1d;$d'; }
HOST_LINES() { section | grep -E '^cd /'; }
CRONTAB_LINE() { section | grep -E '^[0-9]+ [0-9]+ \* \* \* '; }
TIMER_LINE() { section | grep -E '^systemctl enable '; }
DROP_IN_LINES() { section | sed -n '/^\[Service\]/,/^```/p' | sed '$d'; }

# Starts DOSBox with the README's [autoexec] lines, headless; the board's start batch, which the
# test writes, ends DOSBox as a board's batch may at its nightly event.
run_board() {
    {
        # No sound, no window: only the DOS shell is wanted.
        printf '[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[speaker]\n'
        printf 'pcspeaker=false\n[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n'
        printf '[autoexec]\n'
        AUTOEXEC_LINES
    } >"$OUTPUT/dosbox.conf"
    mkdir -p "$OUTPUT/home" && chown "$BOARD_USER:" "$OUTPUT/home"
    HOME=$OUTPUT/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
        "${AS_BOARD_USER[@]}" dosbox -conf "$OUTPUT/dosbox.conf" >"$OUTPUT/dosbox.out" 2>&1
}
# The board's start batch, the last [autoexec] line, in the folder that the lines before it
# change to: C:\OPUS.
board_batch() {
    local name
    name=$(AUTOEXEC_LINES | tail -n 1 | tr -d '\r')
    printf '%s\r\n' "$@" exit >"$BOARD/OPUS/$name"
}

new_case "a board in DOSBox, touchlog on the host, by the README"
BOARD=$DIR/bbs
mkdir -p "$BOARD/OPUS/FILES" "$BOARD/FILES"
chown -R "$BOARD_USER:$BOARD_USER" "$BOARD"
chmod 700 "$BOARD"
check "the [autoexec] lines" "$(AUTOEXEC_LINES | head -n 1)" "mount c $BOARD"
check "the host's lines" "$(HOST_LINES | wc -l)" 1
check "the drive map of the mount line" "$(HOST_LINES | grep -o "TOUCHLOG_DRIVES='[^']*'")" \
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

# touchlog by its name, as in the board user's shell where the package put it on the PATH.
mkdir -p "$OUTPUT/bin" && ln -s "$TOUCHLOG" "$OUTPUT/bin/touchlog"
WRAP=("${AS_BOARD_USER[@]}" env "PATH=$OUTPUT/bin:$PATH" bash -ec "$(HOST_LINES)")
run_program
WRAP=()
check_success
check_redated "$BOARD/FILES/GAME.ZIP"
check_redated "$BOARD/FILES/RULES.TXT"
check_redated "$BOARD/OPUS/FILES/NOTES.TXT"
check_lines "$BOARD/OPUS/OPUS.LOG" '+ 21 Dec 22:00:01 OPUS Begin, board up for the night' \
    "$(handled 'C:\FILES\GAME.ZIP')" "$(handled '\FILES\RULES.TXT')" "$(handled 'FILES\NOTES.TXT')"

# Night 2, by the crontab line, as cron runs it for root: sh, PATH=/usr/bin:/bin, and touchlog
# where the line names it.
board_batch 'echo the second night> FILES\SECOND.TXT' \
    "echo ${RECORD_PREFIX}OPUS UL-  FILES\\SECOND.TXT>> C:\\OPUS\\OPUS.LOG" \
    "echo ${RECORD_PREFIX}OPUS UL-  \\FILES\\NEW.TXT>> C:\\OPUS\\OPUS.LOG"
run_board
# Back in the past, so that a second dating of a handled upload would show.
touch -d "$PAST" "$BOARD/OPUS/FILES/SECOND.TXT" "$BOARD/FILES/GAME.ZIP"
cron_command=$(CRONTAB_LINE | cut -d ' ' -f 6-)
touchlog_path=$(grep -o '/[^ ]*/touchlog' <<<"$cron_command")
check "the crontab line's touchlog" "$touchlog_path" /usr/bin/touchlog
WRAP=(env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME=/ sh -c "${cron_command//$touchlog_path/$TOUCHLOG}")
run_program
WRAP=()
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
    DROP_IN_LINES >"$OUTPUT/drop-in.conf"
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
