#!/usr/bin/env bash
# full_drive_test.sh TOUCHLOG.EXE SCRDUMP.EXE
# A drive that fills while the new log is written, in DOSBox: a FAT floppy image of 360 KB under
# IMGMOUNT (DOSBox's mount -freesize only changes what DOS is told, and writes on regardless), a
# board on it, and a file that leaves less room than the new log needs. TOUCHLOG ends with
# failure 61 where the disk filled, the log as it was and the temporary log holding whole lines
# of the new one; with the room made, the next run does the job and leaves nothing behind.
# (DOSBox dates every file that it writes on such an image 1980, so dates are not looked at.)
source "$(dirname "$0")/dosbox_batch.sh"
if ! command -v mkfs.fat >/dev/null; then
    echo "SKIPPED: mkfs.fat is not installed (apt-get install dosfstools)"
    exit $SKIPPED
fi
DOS_SCREEN_DUMPER=$2
RECORD="= 12 Dec 10:00:00 OPUS UL-  "

dos_batch_start || exit 1
dos_copy "$1" TOUCHLOG.EXE || exit 1
mkfs.fat -C "$DOS_DRIVE/SMALL.IMG" 360 >/dev/null || exit 1
# About 100 KB of log, a record every tenth line, and a filler that leaves about 50 KB free.
python3 - "$DOS_DRIVE" <<'PYTHON'
import sys
drive = sys.argv[1]
lines = []
for number in range(1, 2001):
    if number % 10 == 0:
        lines.append("= 12 Dec 10:00:00 OPUS UL-  U%d.ZIP" % (number // 10 % 20))
    else:
        lines.append("= 12 Dec 10:00:00 caller %d read message %d of the day" % (number, number * 7))
open(drive + "/OPUS.LOG", "w", newline="").write("".join(line + "\r\n" for line in lines))
open(drive + "/NEW.LOG", "w", newline="").write(
    "".join(line.replace("OPUS UL-", "OPUs UL-") + "\r\n" for line in lines))
for number in range(20):
    open(drive + "/U%d.ZIP" % number, "wb").write(b"PK upload")
open(drive + "/FILLER.DAT", "wb").write(b"f" * (200 * 1024))
PYTHON

dos_line "IMGMOUNT A C:\\SMALL.IMG -t floppy > NUL"
dos_line "COPY C:\\FILLER.DAT A:\\ > NUL"
dos_line "COPY C:\\OPUS.LOG A:\\ > NUL"
dos_line "COPY C:\\U*.ZIP A:\\ > NUL"
dos_copy "$DOS_SCREEN_DUMPER" SCRDUMP.EXE || exit 1
dos_line "A:"
dos_line "CLS"
dos_line "C:\\TOUCHLOG.EXE A:\\OPUS.LOG> C:\\FULL.OUT"
dos_line "CALL C:\\LEVEL.BAT C:\\FULL.LVL"
dos_line "C:\\SCRDUMP.EXE C:\\FULL.SCR"
dos_line "COPY A:\\OPUS.LOG C:\\FULL.LOG > NUL"
dos_line "COPY A:\\OPUS.\$\$\$ C:\\FULL.TMP > NUL"
dos_line "DEL A:\\FILLER.DAT"
dos_line "C:\\TOUCHLOG.EXE A:\\OPUS.LOG> C:\\ROOMY.OUT"
dos_line "CALL C:\\LEVEL.BAT C:\\ROOMY.LVL"
dos_line "COPY A:\\OPUS.LOG C:\\ROOMY.LOG > NUL"
dos_line "DIR A:\\OPUS.* > C:\\ROOMY.DIR"
dos_line "C:"
dos_batch_run || exit 1

dos_check "the full drive's ERRORLEVEL" "$(dos_level FULL)" 61
failure=$(tr -d '\r' <"$DOS_DRIVE/FULL.SCR" | grep -A1 '^Error ' | sed 's/ *$//')
dos_check "the failure line, at a line's text or its line end" \
    "$(grep -cE '^Error 61  at pgm-ctr: 1[01]$' <<<"$failure")" 1
dos_check "the detail line" "$(sed -n 2p <<<"$failure")" 'touchlog: A:\OPUS.$$$: disk full'
dos_check "the log, as it was" "$(cmp "$DOS_DRIVE/OPUS.LOG" "$DOS_DRIVE/FULL.LOG" && echo same)" same
kept=$(stat -c %s "$DOS_DRIVE/FULL.TMP" 2>/dev/null || echo 0)
dos_check "the temporary log holds the start of the new one" \
    "$([ "$kept" -gt 0 ] && cmp -s -n "$kept" "$DOS_DRIVE/FULL.TMP" "$DOS_DRIVE/NEW.LOG" && echo yes)" yes
dos_check "and less than all of it" "$([ "$kept" -lt "$(stat -c %s "$DOS_DRIVE/NEW.LOG")" ] && echo yes)" yes
dos_check "with room, the next run's ERRORLEVEL" "$(dos_level ROOMY)" 0
dos_check "its new log" "$(cmp "$DOS_DRIVE/NEW.LOG" "$DOS_DRIVE/ROOMY.LOG" && echo same)" same
dos_check "nothing of the replacement left" \
    "$(tr -d '\r' <"$DOS_DRIVE/ROOMY.DIR" | grep -cE '^OPUS +(\$\$\$|\$NL|\$0)')" 0
dos_finish
