#!/usr/bin/env bash
# A board hosted in DOSBox, with touchlog run on the Linux host: DOS writes the uploads and the
# log on its mounted drive, touchlog handles the log through a folder of drive links, and DOS
# then sees the new dates, the marks and the unchanged bytes.
source "$(dirname "$0")/lib.sh"
SKIPPED=77

if [ "$TARGET" != posix ]; then
    echo "SKIPPED: DOSBox hosts the board on Linux; touchlog.exe has no DOSBox to share a drive with"
    exit $SKIPPED
fi
if ! command -v dosbox >/dev/null; then
    echo "SKIPPED: dosbox is not installed (apt-get install dosbox)"
    exit $SKIPPED
fi

# Runs the DOS commands in one DOSBox start, headless, with the board's folder as drive C:.
run_dos() {
    local commands=(-c "mount c $BOARD" -c "c:")
    for command in "$@"; do commands+=(-c "$command"); done
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
        dosbox -conf "$OUTPUT/dosbox.conf" "${commands[@]}" -c exit >"$OUTPUT/dosbox.out" 2>&1
}

new_case "a board in DOSBox, touchlog on the host"
BOARD=$DIR/bbs
mkdir -p "$BOARD/OPUS" "$BOARD/FILES" drives
ln -s ../bbs drives/c:
# No sound, no window: only the DOS shell is wanted.
printf '[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n' >"$OUTPUT/dosbox.conf"

run_dos 'echo PK archive of a game> C:\FILES\GAME.ZIP' \
    'echo notes of the night> C:\FILES\NOTES.TXT' \
    "echo + 21 Dec 22:00:01 OPUS Begin, board up for the night>> C:\\OPUS\\OPUS.LOG" \
    "echo ${RECORD_PREFIX}OPUS UL-  C:\\FILES\\GAME.ZIP>> C:\\OPUS\\OPUS.LOG" \
    "echo ${RECORD_PREFIX}OPUS UL-  C:\\FILES\\NOTES.TXT>> C:\\OPUS\\OPUS.LOG"
check "what DOS wrote" "$(ls "$BOARD/FILES" | tr '\n' ' ')" "GAME.ZIP NOTES.TXT "
cp "$BOARD/FILES/GAME.ZIP" "$OUTPUT/game.zip"
# The uploads arrived with the dates they had elsewhere.
touch -d "$PAST" "$BOARD"/FILES/*

cd drives
run_touchlog 'C:\OPUS\OPUS.LOG'
cd "$DIR"
check_success
check_redated "$BOARD/FILES/GAME.ZIP"

run_dos 'dir C:\FILES > C:\DIR.TXT' 'type C:\OPUS\OPUS.LOG > C:\LOG.TXT' \
    'copy C:\FILES\GAME.ZIP C:\GAME.OUT'
today=$(date +%d-%m-%Y)
for upload in 'GAME     ZIP' 'NOTES    TXT'; do
    check "DOS sees the date of $upload" \
        "$(grep -c "^$upload .* $today " "$BOARD/DIR.TXT")" 1
done
check_lines "$BOARD/LOG.TXT" '+ 21 Dec 22:00:01 OPUS Begin, board up for the night' \
    "$(handled 'C:\FILES\GAME.ZIP')" "$(handled 'C:\FILES\NOTES.TXT')"
check "the bytes DOS reads" "$(cmp "$BOARD/GAME.OUT" "$OUTPUT/game.zip" && echo same)" "same"

finish
