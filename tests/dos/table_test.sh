#!/usr/bin/env bash
# table_test.sh TOUCHLOG.EXE SCRDUMP.EXE LINUX_TOUCHLOG
# The end-to-end table on DOS: every board below is handled by TOUCHLOG.EXE in headless DOSBox
# (one start for all of them, each board in a folder of its own, DOSBox run as an unprivileged
# user so that read-only files are read-only) and by the Linux build, as the same user, on an
# identical copy. The two must leave the same new log, the same bytes in every upload, the same
# files, the same files dated, an ERRORLEVEL equal to the exit status, the same failure line and
# detail line (DOS draws them on its screen, Linux writes them to standard error) and the same
# standard output. The differences that DOS makes, each with its reason, are the only ones let
# through:
#   - standard output ends its lines with CR LF on DOS, LF on Linux;
#   - DOSBox gives a file that it makes a name in capitals (NEW.ZIP for new.zip), and DOS finds
#     any name in any case, so names are compared in capitals;
#   - DOS dates in steps of two seconds: "dated" is only whether a file's date moved at all;
#   - a note (a leftover kept aside) is drawn on DOS's screen, where someone always watches, and
#     a Linux run without a terminal writes none.
source "$(dirname "$0")/dosbox_batch.sh"
DOS_SCREEN_DUMPER=$2
LINUX_TOUCHLOG=$(realpath "$3")
PAST="2001-02-03 04:05:06"
RECORD="= 12 Dec 10:00:00 OPUS UL-  "
HANDLED="= 12 Dec 10:00:00 OPUs UL-  "

dos_batch_start || exit 1
if [ "$(id -u)" -eq 0 ] && [ ${#DOS_AS_USER[@]} -eq 0 ]; then
    echo "SKIPPED: DOSBox would run as root here (no user nobody, or no setpriv), which writes to" \
        "read-only files"
    exit $SKIPPED
fi
dos_copy "$1" TOUCHLOG.EXE && dos_copy "$2" SCRDUMP.EXE || exit 1
LINUX=$DOS_SCRATCH/linux
mkdir -p "$LINUX"
CASES=()

# board NAME ARGUMENTS LOG [FILE=BYTES | FILE=@read-only:BYTES | FOLDER/ ...]: a board of its own
# on the DOS drive (C:\NAME, 8 letters at most) and beside it for Linux. LOG is a printf format,
# or @none for no log; the files are printf formats too.
board() {
    local name=$1 arguments=$2 log=$3 entry path bytes
    shift 3
    CASES+=("$name")
    local dir=$DOS_DRIVE/$name
    mkdir -p "$dir"
    [ "$log" != @none ] && printf "$log" >"$dir/OPUS.LOG"
    for entry in "$@"; do
        path=${entry%%=*}
        if [[ $entry == */ ]]; then
            mkdir -p "$dir/$entry"
            continue
        fi
        bytes=${entry#*=}
        mkdir -p "$(dirname "$dir/$path")"
        printf "${bytes#@read-only:}" >"$dir/$path"
    done
    find "$dir" -type f -exec touch -d "$PAST" {} +
    for entry in "$@"; do
        [[ ${entry#*=} == @read-only:* ]] && chmod a-w "$dir/${entry%%=*}"
    done
    cp -a "$dir" "$LINUX/$name"
    dos_line "CD \\$name"
    dos_line "CLS"
    dos_line "C:\\TOUCHLOG.EXE $arguments> C:\\$name.OUT"
    dos_line "CALL C:\\LEVEL.BAT C:\\$name.LVL"
    dos_line "CD \\"
    dos_line "SCRDUMP.EXE $name.SCR"
    ARGUMENTS[$name]=$arguments
}
declare -A ARGUMENTS NOTES

board PLAIN 'OPUS.LOG' "hello\r\n${RECORD}GAME.ZIP\r\n${HANDLED}OLD.ZIP\r\n${RECORD}NEW.ZIP\r\nbye\r\n" \
    GAME.ZIP='PK\x03\x04 game' OLD.ZIP='old'
board FOLDERS 'OPUS.LOG' "${RECORD}FILES\\\\GAME.ZIP\r\n${RECORD}files\\\\small.zip\r\n${RECORD}C:\\\\FOLDERS\\\\FILES\\\\NEW.ZIP\r\n" \
    FILES/GAME.ZIP='game' FILES/SMALL.ZIP='s'
board EMPTYUPL 'OPUS.LOG' "${RECORD}EMPTY.ZIP\r\n${RECORD}ZERO.ZIP\r\n" EMPTY.ZIP= ZERO.ZIP='\x00\x1a'
board NORECORD 'OPUS.LOG' "one\r\ntwo\r\n${HANDLED}OLD.ZIP\r\n" OLD.ZIP='old'
board EMPTYLOG 'OPUS.LOG' ""
board CTRLZ 'OPUS.LOG' "one\r\n\x1a${RECORD}BEHIND.ZIP\r\nthree\x1a" BEHIND.ZIP='b'
board LINEENDS 'OPUS.LOG' "lone\rcr\r\n\n\nlf\ninside\r\n\r\nlast" 
board LONG 'OPUS.LOG' "$(printf 'x%.0s' $(seq 300))\r\n${RECORD}GAME.ZIP\r\n" GAME.ZIP='g'
board NOLOG 'OPUS.LOG' @none
board NOFOLDER 'NOPE\OPUS.LOG' @none
board BADUPL 'OPUS.LOG' "${RECORD}GAME.ZIP\r\n${RECORD}NOPE\\\\X.ZIP\r\n${RECORD}LATER.ZIP\r\n" \
    GAME.ZIP='g' LATER.ZIP='l'
board KEEPGO '--keep-going OPUS.LOG' "${RECORD}GAME.ZIP\r\n${RECORD}NOPE\\\\X.ZIP\r\n${RECORD}LATER.ZIP\r\n" \
    GAME.ZIP='g' LATER.ZIP='l'
board DRYRUN '--dry-run OPUS.LOG' "${RECORD}GAME.ZIP\r\n${RECORD}NEW.ZIP\r\n${RECORD}NOPE\\\\X.ZIP\r\n${RECORD}OPUS.LOG\r\n" \
    GAME.ZIP='g'
board NONAME 'OPUS.LOG' "${RECORD% }\r\n" 
board ITSELF 'OPUS.LOG' "${RECORD}OPUS.LOG\r\n${RECORD}OPUS.\$\$\$\r\n"
board ROUPLOAD 'OPUS.LOG' "${RECORD}GAME.ZIP\r\n${RECORD}RO.ZIP\r\n" GAME.ZIP='g' RO.ZIP='@read-only:ro'
board ROLOG 'OPUS.LOG' @none OPUS.LOG="@read-only:${RECORD}GAME.ZIP\r\n" GAME.ZIP='g'
board UPFOLDER 'OPUS.LOG' "${RECORD}SUB\r\n${RECORD}GAME.ZIP\r\n" SUB/ GAME.ZIP='g'
board LEFTOVER 'OPUS.LOG' "one\r\n${RECORD}GAME.ZIP\r\n" GAME.ZIP='g' 'OPUS.$$$=one\r\na late line\r\n'
NOTES[LEFTOVER]="touchlog: kept the leftover temporary log as OPUS.\$01: it holds lines that are not in OPUS.LOG"
board VERSION '--version' @none
board DOTLESS 'OPUSLOG' @none OPUSLOG="${RECORD}GAME.ZIP\r\n" GAME.ZIP='g'

# The Linux runs, on their copies, before DOSBox's, as DOSBox's user, with the copies' folder as
# their drive C: as DOSBox has the drive's: their dates are set already.
if [ ${#DOS_AS_USER[@]} -gt 0 ]; then
    chown -R nobody: "$DOS_SCRATCH"
fi
for name in "${CASES[@]}"; do
    (
        cd "$LINUX/$name" || exit 1
        read -ra words <<<"${ARGUMENTS[$name]}"
        HOME=/nonexistent TOUCHLOG_DRIVES="C=$LINUX" "${DOS_AS_USER[@]}" timeout 30 \
            "$LINUX_TOUCHLOG" "${words[@]}" \
            >"$LINUX/$name.out" 2>"$LINUX/$name.err" </dev/null
        echo $? >"$LINUX/$name.status"
    )
done
dos_batch_run || exit 1

# What a board left: each file by its name in capitals, whether it was dated, and its bytes.
files_of() {
    (cd "$1" && find . -type f | sort | while read -r file; do
        dated=old
        [ "$(stat -c %Y "$file")" -gt "$(date -d "$PAST" +%s)" ] && dated=dated
        printf '%s %s %s\n' "${file^^}" "$dated" "$(sha1sum <"$file" | cut -c1-12)"
    done) | sort
}
# The failure line and the line after it, as DOS drew them on its cleared screen: a line past
# the last column goes on in the next row, and is joined again.
failure_on_screen() {
    tr -d '\r' <"$DOS_DRIVE/$1.SCR" | head -n 25 | sed 's/ *$//' | awk '
        /^Error / { print; failure = 1; next }
        failure && $0 != "" { detail = detail $0 }
        END { if (failure) print detail }'
}
# What DOS drew on its screen besides: the notes that a run writes where someone watches, which
# DOS's screen always is, and a Linux run without a terminal never writes.
notes_on_screen() {
    tr -d '\r' <"$DOS_DRIVE/$1.SCR" | head -n 25 | sed 's/ *$//' |
        awk '/^Error / { exit } $0 != "" { printf "%s", $0 } END { print "" }'
}

for name in "${CASES[@]}"; do
    dos_check "$name: the board's files" "$(files_of "$DOS_DRIVE/$name")" "$(files_of "$LINUX/$name")"
    dos_check "$name: ERRORLEVEL and exit status" "$(dos_level "$name")" "$(cat "$LINUX/$name.status")"
    dos_check "$name: the failure line and its detail" "$(failure_on_screen "$name")" \
        "$(sed 's/ *$//' "$LINUX/$name.err")"
    dos_check "$name: the notes on DOS's screen" "$(notes_on_screen "$name")" "${NOTES[$name]:-}"
    dos_check "$name: standard output" "$(tr -d '\r' <"$DOS_DRIVE/$name.OUT")" "$(cat "$LINUX/$name.out")"
    dos_check "$name: standard output's line ends" \
        "$(grep -c $'[^\r]$' "$DOS_DRIVE/$name.OUT" 2>/dev/null)" 0
done
dos_finish
