# A board hosted in DOSBox as the README's section on it sets it up, for the DOSBox tests: the
# section's lines with the board's folder where the README has /srv/bbs, DOSBox run headless as
# the board's user, and the board's start batch, which the test writes. Sourced after lib.sh,
# it skips the test (77) without dosbox or without root (ROOT_NEEDED_FOR says what for), and
# makes the board's user (BOARD_USER, AS_BOARD_USER).
SKIPPED=77
if [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED: DOSBox hosts the board on Linux; touchlog.exe has no DOSBox to share a drive with"
    exit $SKIPPED
fi
if ! command -v dosbox >/dev/null; then
    say_skipped "SKIPPED: dosbox is not installed (apt-get install dosbox)"
    exit $SKIPPED
fi
if [ "$(id -u)" -ne 0 ]; then
    say_skipped "SKIPPED: needs root, $ROOT_NEEDED_FOR"
    exit $SKIPPED
fi
CASE=setup
make_user || exit $SKIPPED
BOARD_USER=$MADE_USER
AS_BOARD_USER=(setpriv --reuid="$BOARD_USER" --regid="$BOARD_USER" --init-groups)
chmod 755 "$SCRATCH"
README=$SOURCE_DIR/README.md

# The lines of the README's section on DOSBox, the board's folder put in.
section() {
    sed -n '/^## A board hosted in DOSBox/,/^## /p' "$README" | sed "s|/srv/bbs|$BOARD|g"
}
# The fenced block of the section that holds a line matching the pattern, without its fences.
code_block() {
    section | awk -v pattern="$1" '/^```/ { if (inside) { if (found) { printf "%s", block; exit }
            block = ""; found = 0 } inside = !inside; next }
        inside { block = block $0 "\n"; if ($0 ~ pattern) found = 1 }'
}
AUTOEXEC_LINES() { code_block '^\[autoexec\]$' | sed '1d'; }
CRONTAB_LINE() { section | grep -E '^[0-9]+ [0-9]+ \* \* \* '; }
TIMER_LINE() { section | grep -E '^systemctl enable '; }

# dosbox.conf where the README has it, the board's: no sound, no window, and the README's
# [autoexec] lines.
write_dosbox_conf() {
    {
        printf '[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[speaker]\n'
        printf 'pcspeaker=false\n[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n'
        printf '[autoexec]\n'
        AUTOEXEC_LINES
    } >"$BOARD/dosbox.conf"
    chown "$BOARD_USER:" "$BOARD/dosbox.conf"
    mkdir -p "$OUTPUT/home" && chown "$BOARD_USER:" "$OUTPUT/home"
}

# Starts DOSBox on the board, headless, as the board's user; the board's start batch ends it.
run_board() {
    HOME=$OUTPUT/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
        "${AS_BOARD_USER[@]}" dosbox -conf "$BOARD/dosbox.conf" >>"$OUTPUT/dosbox.out" 2>&1
}

# The board's start batch, the last [autoexec] line, in the folder that the lines before it
# change to: C:\OPUS. The board's night: DOS commands, then the exit of the nightly event.
board_batch() {
    local name
    name=$(AUTOEXEC_LINES | tail -n 1 | tr -d '\r')
    printf '%s\r\n' "$@" exit >"$BOARD/OPUS/$name"
    chown "$BOARD_USER:" "$BOARD/OPUS/$name"
}

# A night of the board: a file uploaded and its record, relative to C:\OPUS.
night_of() {
    board_batch "echo night $1> FILES\\$1.TXT" "echo ${RECORD_PREFIX}OPUS UL-  FILES\\$1.TXT>> C:\\OPUS\\OPUS.LOG"
}

# The board in the case's folder, the board user's alone.
make_dosbox_board() {
    BOARD=$DIR/bbs
    mkdir -p "$BOARD/OPUS/FILES" "$BOARD/FILES"
    chown -R "$BOARD_USER:$BOARD_USER" "$BOARD"
    chmod 700 "$BOARD"
    write_dosbox_conf
}
