#!/usr/bin/env bash
# memory_test.sh LEAVE.EXE PROOF.EXE TOUCHLOG.EXE
# The proof, and TOUCHLOG at its largest use of memory, run with 128 KB of conventional memory
# free, as a board machine leaves it with its FOSSIL driver and other resident programs loaded;
# with 64 KB DOS refuses to load either. MEM, run the same way, shows that LEAVE left what it was
# asked to. TOUCHLOG's largest use is a run that finds a replacement half done and a leftover
# temporary log with lines of its own: three of the log's blocks are read side by side then, with
# the copy's buffer, whatever the log's size; and a dry run on the same board.
source "$(dirname "$0")/dosbox_batch.sh"
RECORD="= 12 Dec 10:00:00 OPUS UL-  "
HANDLED="= 12 Dec 10:00:00 OPUs UL-  "
dos_batch_start || exit 1
dos_copy "$1" LEAVE.EXE && dos_copy "$2" PROOF.EXE && dos_copy "$3" TOUCHLOG.EXE || exit 1
mkdir -p "$DOS_DRIVE/PROOFDIR"  # for the proof's look at a folder
# A log of many blocks, its complete new text of an earlier run beside it (the log grew since),
# and a leftover copy with a line of its own.
python3 - "$DOS_DRIVE" "$RECORD" "$HANDLED" <<'PYTHON'
import sys
drive, record, handled = sys.argv[1:4]
old = [("%sU%d.ZIP" % (record, n) if n % 20 == 0 else "= 12 Dec 10:00:00 line %d" % n)
       for n in range(1, 3001)]
late = ["= 12 Dec 11:00:00 a late line", record + "LATE.ZIP"]
text = lambda lines: "".join(line + "\r\n" for line in lines)
open(drive + "/OPUS.LOG", "w", newline="").write(text(old + late))
open(drive + "/OPUS.$NL", "w", newline="").write(text(l.replace(record, handled) for l in old))
open(drive + "/OPUS.$$$", "w", newline="").write(text(old[:10] + ["a line of its own"]))
open(drive + "/NEW.LOG", "w", newline="").write(
    text(l.replace(record, handled) for l in old + late))
for n in range(20, 3001, 20):
    open(drive + "/U%d.ZIP" % n, "wb").write(b"PK")
PYTHON
dos_run MEM LEAVE.EXE 128 Z:\\MEM.COM
dos_run ROOMY LEAVE.EXE 128 PROOF.EXE
dos_run TIGHT LEAVE.EXE 64 PROOF.EXE
dos_run DRY LEAVE.EXE 128 TOUCHLOG.EXE --dry-run OPUS.LOG
dos_run RUN LEAVE.EXE 128 TOUCHLOG.EXE OPUS.LOG
dos_run NOROOM LEAVE.EXE 64 TOUCHLOG.EXE OPUS.LOG
dos_batch_run || exit 1

# MEM counts what is left once the copy of the environment and MEM itself are loaded.
free=$(dos_output MEM | grep -o '[0-9]* Kb free conventional' | grep -o '^[0-9]*')
dos_check "MEM's free memory within 128 KB" "$([ "${free:-0}" -le 128 ] && [ "${free:-0}" -ge 120 ] && echo yes)" yes
dos_check "the proof's ERRORLEVEL with 128 KB free" "$(dos_level ROOMY)" 0
dos_check "the proof's end with 128 KB free" "$(dos_output ROOMY | tr -d '\r' | grep -c '^PASS ')" 1
dos_check "LEAVE's ERRORLEVEL with 64 KB free" "$(dos_level TIGHT)" 254
dos_check "DOS's refusal with 64 KB free" "$(dos_output TIGHT | tr -d '\r')" "EXEC refused: 8"
# The dry run looks at the same files side by side: the records that the complete copy marks
# are not new, and the one that the log gained since is.
dos_check "the dry run's ERRORLEVEL with 128 KB free" "$(dos_level DRY)" 0
dos_check "what the dry run foresees" "$(dos_output DRY | tr -d '\r')" "line 3002: LATE.ZIP: create empty"
dos_check "TOUCHLOG's ERRORLEVEL with 128 KB free" "$(dos_level RUN)" 0
dos_check "its new log, the half-done replacement finished" \
    "$(cmp "$DOS_DRIVE/OPUS.LOG" "$DOS_DRIVE/NEW.LOG" && echo same)" same
dos_check "the leftover kept aside" "$(tail -c 19 "$DOS_DRIVE/OPUS.\$01" | tr -d '\r\n')" \
    "a line of its own"
dos_check "nothing else of the replacement left" "$(cd "$DOS_DRIVE" && ls OPUS.* | tr '\n' ' ')" \
    'OPUS.$01 OPUS.LOG '
dos_check "DOS's refusal of TOUCHLOG with 64 KB free" "$(dos_output NOROOM | tr -d '\r')" \
    "EXEC refused: 8"
dos_finish
