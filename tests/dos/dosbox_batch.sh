# Runs DOS programs in headless DOSBox, many in one start (each start costs about 0.7 s), and
# gives back what each left: its ERRORLEVEL, its standard output and, where asked, the text
# screen. Sourced by the DOS tests; builds nothing itself.
#
#   dos_batch_start                 a scratch folder as drive C:, and an empty batch
#   dos_copy HOST_FILE [DOS_NAME]   a file onto the drive
#   dos_read_only DOS_NAME [TEXT]   a file on the drive that DOSBox may not write (see below),
#                                   TEXT and CR LF in it
#   dos_read_only_bytes DOS_NAME BYTES   the same, with the bytes only
#   dos_run CASE COMMAND...         a line of the batch: COMMAND, its output to CASE.OUT, its
#                                   ERRORLEVEL to CASE.LVL
#   dos_screen CASE                 a line that dumps the screen to CASE.SCR, with
#                                   DOS_SCREEN_DUMPER (the test's SCRDUMP.EXE)
#   dos_line TEXT                   any other line of the batch
#   dos_batch_run                   DOSBox started once for the whole batch; 0 when it ran to
#                                   its end
#   dos_level CASE, dos_output CASE, dos_screen_text CASE    what a case left (line ends as
#                                   DOS wrote them)
#   dos_check WHAT GOT EXPECTED     one check, its difference shown when it fails
#   dos_finish                      the count of checks; the status is 0 when none failed
# The scratch folders are removed when the shell that sourced this exits. Without dosbox, the test
# that sources this is skipped (77) at once.
#
# DOSBox run as root writes to files whatever their permissions, so it runs as the unprivileged
# user nobody when the test is root, on a scratch folder given to nobody; without that user (or
# without setpriv) it runs as root, and dos_read_only says so by failing.

SKIPPED=77
if ! command -v dosbox >/dev/null; then
    echo "SKIPPED: dosbox is not installed (apt-get install dosbox)"
    exit $SKIPPED
fi

DOS_TIMEOUT=${DOS_TIMEOUT:-120}
DOS_CYCLES=${DOS_CYCLES:-max}  # DOSBox's [cpu] cycles: max, or a fixed count a millisecond
DOS_DRIVE=
DOS_SCRATCH=

DOS_SCRATCHES=()
dos_batch_start() {
    DOS_SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/dosbox.XXXXXX") || return 1
    # Every batch's folder goes, also where a script starts more than one.
    DOS_SCRATCHES+=("$DOS_SCRATCH")
    trap 'rm -rf "${DOS_SCRATCHES[@]}"' EXIT
    DOS_DRIVE=$DOS_SCRATCH/c
    mkdir -p "$DOS_DRIVE" "$DOS_SCRATCH/home"
    : >"$DOS_SCRATCH/run.bat.lines"
    DOS_AS_USER=()
    if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
        DOS_AS_USER=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
        chown -R nobody: "$DOS_SCRATCH"
        if ! "${DOS_AS_USER[@]}" test -w "$DOS_DRIVE"; then
            DOS_AS_USER=()  # a scratch folder that nobody cannot reach (a private TMPDIR)
        fi
    fi
}

# The DOS name in capitals, as DOSBox itself writes names.
dos_copy() {
    local name=${2:-$(basename "$1")}
    cp "$1" "$DOS_DRIVE/${name^^}"
}

dos_read_only() {
    dos_read_only_bytes "$1" "${2:-read-only}"$'\r\n'
}

dos_read_only_bytes() {
    if [ "$(id -u)" -eq 0 ] && [ ${#DOS_AS_USER[@]} -eq 0 ]; then
        echo "DOSBox runs as root here (no user nobody, or no setpriv), which writes to" \
             "read-only files" >&2
        return 1
    fi
    printf '%s' "$2" >"$DOS_DRIVE/${1^^}"
    chmod a-w "$DOS_DRIVE/${1^^}"
}

dos_line() {
    printf '%s\r\n' "$*" >>"$DOS_SCRATCH/run.bat.lines"
}

dos_run() {
    local case=$1
    shift
    dos_line "$* > $case.OUT"
    dos_line "CALL LEVEL.BAT $case.LVL"
}

dos_screen() {
    dos_copy "$DOS_SCREEN_DUMPER" SCRDUMP.EXE
    dos_line "SCRDUMP.EXE $1.SCR"
}

# The ERRORLEVEL by a ladder: IF ERRORLEVEL n is true for n and every level above it, so the
# first that holds, from 255 down, is the level. (A redirection inside an IF is made before the
# condition is weighed, so each level writes its file behind a GOTO of its own.)
dos_write_level_batch() {
    local level
    {
        printf '@echo off\r\n'
        for level in $(seq 255 -1 0); do
            printf 'IF ERRORLEVEL %d GOTO L%d\r\n' "$level" "$level"
        done
        for level in $(seq 255 -1 0); do
            printf ':L%d\r\nECHO %d> %%1\r\nGOTO END\r\n' "$level" "$level"
        done
        printf ':END\r\n'
    } >"$DOS_DRIVE/LEVEL.BAT"
}

# A headless DOSBox's configuration, with the cycles and drive C:'s folder, up to the first line
# of [autoexec] after C: is the current drive: no sound, no window, 16 MB.
dos_conf() {
    cat <<EOF
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=auto
cycles=$1
[mixer]
nosound=true
[speaker]
pcspeaker=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[autoexec]
mount c "$2"
c:
EOF
}

dos_batch_run() {
    dos_write_level_batch
    {
        printf '@echo off\r\n'
        cat "$DOS_SCRATCH/run.bat.lines"
        printf 'ECHO done> RAN.END\r\n'
    } >"$DOS_DRIVE/RUN.BAT"
    {
        dos_conf "$DOS_CYCLES" "$DOS_DRIVE"
        printf 'CALL RUN.BAT\nexit\n'
    } >"$DOS_SCRATCH/dosbox.conf"
    if [ ${#DOS_AS_USER[@]} -gt 0 ]; then
        chown -R nobody: "$DOS_SCRATCH"
    fi
    HOME=$DOS_SCRATCH/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "$DOS_TIMEOUT" \
        "${DOS_AS_USER[@]}" dosbox -conf "$DOS_SCRATCH/dosbox.conf" -noconsole \
        >"$DOS_SCRATCH/dosbox.log" 2>&1
    local status=$?
    if [ $status -ne 0 ]; then
        echo "DOSBox ended with status $status (124: it ran past ${DOS_TIMEOUT} s)" >&2
        return $status
    fi
    if [ ! -f "$DOS_DRIVE/RAN.END" ]; then
        echo "DOSBox ended before the batch's end" >&2
        return 1
    fi
}

dos_level() {
    tr -d '\r\n ' <"$DOS_DRIVE/$1.LVL" 2>/dev/null || echo missing
}

dos_output() {
    cat "$DOS_DRIVE/$1.OUT" 2>/dev/null
}

dos_screen_text() {
    cat "$DOS_DRIVE/$1.SCR" 2>/dev/null
}

DOS_PASSED=0
DOS_FAILED=0

dos_check() {
    if [ "$2" == "$3" ]; then
        DOS_PASSED=$((DOS_PASSED + 1))
    else
        DOS_FAILED=$((DOS_FAILED + 1))
        echo "FAIL: $1 (expected, then got):"
        diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") | head -n 30
    fi
}

dos_finish() {
    echo "$DOS_PASSED checks passed, $DOS_FAILED failed"
    [ "$DOS_FAILED" -eq 0 ]
}
