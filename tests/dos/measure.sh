#!/usr/bin/env bash
# measure.sh BUILD_DIR [MIB]
# The figures of docs/dos.md, measured on this machine's DOSBox with the DOS build in BUILD_DIR:
# the parts' sizes of each program; the proof's heap and stack at their peaks; TOUCHLOG's heap and
# stack at their peaks at its largest use of memory (STOPAT 0 on memory_test.sh's board), and the
# least free conventional memory with which it runs there (LEAVE at 1 KB steps); MEMTIME's
# timings; TOUCHLOG against MINJOB (speed_test.sh); and a run with 128 KB free on a log of MIB MiB
# (64 unless given), the largest tried. A measurement, not a test: it prints what it finds.
source "$(dirname "$0")/dosbox_batch.sh"
BUILD=$1
MIB=${2:-64}
HERE=$(dirname "$(realpath "$0")")
for program in "$BUILD"/TOUCHLOG.EXE "$BUILD"/tests/*/*.EXE; do
    cmake -DPROGRAM="$program" -P "$HERE/../../cmake/dos-sizes.cmake" | sed 's/^-- //'
done

dos_batch_start || exit 1
for program in tests/dos/PROOF tests/dos/LEAVE tests/dos/MEMTIME tests/dos/STOPAT TOUCHLOG; do
    dos_copy "$BUILD/$program.EXE"
done
mkdir -p "$DOS_DRIVE/PROOFDIR" "$DOS_DRIVE/BOARD"
dos_run PROOF PROOF.EXE
# memory_test.sh's board: a half-done replacement beside the log, and a leftover with a line of
# its own, each looked at beside the log, whose blocks are three at once then.
python3 - "$DOS_DRIVE/BOARD" "$MIB" <<'PYTHON'
import sys
folder, mib = sys.argv[1], int(sys.argv[2])
record, handled = "= 12 Dec 10:00:00 OPUS UL-  ", "= 12 Dec 10:00:00 OPUs UL-  "
old = [("%sU%d.ZIP" % (record, n) if n % 20 == 0 else "= 12 Dec 10:00:00 line %d" % n)
       for n in range(1, 3001)]
text = lambda lines: "".join(line + "\r\n" for line in lines)
open(folder + "/OPUS.LOG", "w", newline="").write(text(old + ["a late line"]))
open(folder + "/OPUS.$NL", "w", newline="").write(text(l.replace(record, handled) for l in old))
open(folder + "/OPUS.$$$", "w", newline="").write(text(old[:10] + ["a line of its own"]))
for n in range(20, 3001, 20):
    open(folder + "/U%d.ZIP" % n, "wb").write(b"PK")
PYTHON
cp -a "$DOS_DRIVE/BOARD" "$DOS_SCRATCH/board"
dos_line 'CD \BOARD'
dos_line 'C:\STOPAT.EXE 0 OPUS.LOG > NUL'
dos_line 'CD \'
SWEEP=$(seq 100 128)
for kilobytes in $SWEEP; do
    dos_line "RMDIR B$kilobytes > NUL"
    cp -a "$DOS_SCRATCH/board" "$DOS_DRIVE/B$kilobytes"
    dos_line "CD \\B$kilobytes"
    dos_line "C:\\LEAVE.EXE $kilobytes C:\\TOUCHLOG.EXE OPUS.LOG > NUL"
    dos_line "CALL C:\\LEVEL.BAT C:\\B$kilobytes.LVL"
    dos_line 'CD \'
done
dos_run TIMES MEMTIME.EXE
dos_batch_run || exit 1

dos_output PROOF | tr -d '\r' | grep -E '^(PASS|FAILED|heap|stack)' | sed 's/^/PROOF: /'
echo "TOUCHLOG at its largest use of memory: $(tr -d '\r' <"$DOS_DRIVE/BOARD/MEMORY.TXT")"
for kilobytes in $SWEEP; do
    if [ "$(dos_level "B$kilobytes")" == 0 ]; then
        echo "TOUCHLOG runs there with $kilobytes KB free, and not with $((kilobytes - 1)) KB"
        break
    fi
done
echo "MEMTIME (name, repetitions, ticks, microseconds each):"
dos_output TIMES | tr -d '\r'

echo "TOUCHLOG against MINJOB:"
bash "$HERE/speed_test.sh" "$BUILD/TOUCHLOG.EXE" "$BUILD/tests/dos/MINJOB.EXE" \
    "$BUILD/tests/dos/TICKS.EXE" "$BUILD/tests/dos/LEAVE.EXE" | grep -E '^(log|best)'

# The largest log: one run with 128 KB free, then its new log against the one it should be.
dos_batch_start || exit 1
dos_copy "$BUILD/TOUCHLOG.EXE" && dos_copy "$BUILD/tests/dos/LEAVE.EXE" &&
    dos_copy "$BUILD/tests/dos/TICKS.EXE" || exit 1
mkdir -p "$DOS_DRIVE/FILES"
python3 - "$DOS_DRIVE" "$MIB" <<'PYTHON'
import sys
drive, mib = sys.argv[1], int(sys.argv[2])
with open(drive + "/OPUS.LOG", "w", newline="") as log, \
     open(drive + "/../NEW.LOG", "w", newline="") as new:
    number, total = 0, 0
    while total < mib * 1024 * 1024:
        number += 1
        if number % 20 == 0:
            line = "= 12 Dec 10:00:00 OPUS UL-  FILES\\U%d.ZIP" % (number // 20 % 1000)
        else:
            line = "= 12 Dec 10:00:00 caller %d read message %d" % (number, number * 7)
        log.write(line + "\r\n")
        new.write(line.replace("OPUS UL-", "OPUs UL-") + "\r\n")
        total += len(line) + 2
for n in range(1000):
    open(drive + "/FILES/U%d.ZIP" % n, "wb").write(b"PK")
PYTHON
dos_line "TICKS.EXE > START.TIM"
dos_run LARGE LEAVE.EXE 128 TOUCHLOG.EXE OPUS.LOG
dos_line "TICKS.EXE > END.TIM"
DOS_TIMEOUT=1800
dos_batch_run || exit 1
ticks=$(( $(tr -d '\r' <"$DOS_DRIVE/END.TIM") - $(tr -d '\r' <"$DOS_DRIVE/START.TIM") ))
echo "a log of $(stat -c %s "$DOS_SCRATCH/NEW.LOG") bytes with 128 KB free: ERRORLEVEL" \
    "$(dos_level LARGE), $((ticks * 549 / 10000)) s, the new log" \
    "$(cmp -s "$DOS_DRIVE/OPUS.LOG" "$DOS_SCRATCH/NEW.LOG" && echo right || echo WRONG)"
