#!/usr/bin/env bash
# speed_test.sh TOUCHLOG.EXE MINJOB.EXE TICKS.EXE LEAVE.EXE [MIB]
# TOUCHLOG, with 128 KB of conventional memory free, against MINJOB, the least program that does
# the same job, on logs of MIB MiB (1 unless given) with one upload record in twenty, each upload
# a file of its own, in one DOSBox start: in each round, each program runs on four fresh copies
# of the log in a row, timed by the BIOS's tick count (55 ms a tick) before and after, the two
# programs in turn. TOUCHLOG's best round takes at most twice as long as MINJOB's, and both leave
# the same new log. Prints the figures. SPEED_CYCLES sets DOSBox's cycles (max unless given),
# SPEED_ROUNDS the rounds (5), SPEED_EVERY the lines a record (20; 0 for none).
source "$(dirname "$0")/dosbox_batch.sh"
MIB=${5:-1}
ROUNDS=${SPEED_ROUNDS:-5}
EVERY=${SPEED_EVERY:-20}
COPIES=4
DOS_CYCLES=${SPEED_CYCLES:-max}
DOS_TIMEOUT=900

dos_batch_start || exit 1
dos_copy "$1" TOUCHLOG.EXE && dos_copy "$2" MINJOB.EXE && dos_copy "$3" TICKS.EXE &&
    dos_copy "$4" LEAVE.EXE || exit 1
mkdir -p "$DOS_DRIVE/FILES"

# Lines of 40 to 60 bytes; every EVERYth a record of an upload in FILES, which exists.
python3 - "$DOS_DRIVE" "$((MIB * 1024 * 1024))" "$EVERY" <<'PYTHON'
import sys
drive, size, every = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
lines, uploads, total, number = [], [], 0, 0
while total < size:
    number += 1
    if every and number % every == 0:
        name = "U%05d.ZIP" % (len(uploads) % 99999)
        uploads.append(name)
        line = "= 12 Dec 10:%02d:%02d OPUS UL-  FILES\\%s" % (number // 60 % 60, number % 60, name)
    else:
        line = "= 12 Dec 10:%02d:%02d caller %d read message %d" % (
            number // 60 % 60, number % 60, number % 997, number * 7 % 10007)
    lines.append(line + "\r\n")
    total += len(line) + 2
open(drive + "/LOG.ORG", "w", newline="").write("".join(lines))
for name in set(uploads):
    open(drive + "/FILES/" + name, "wb").write(b"PK upload of the speed test")
print(number, "lines,", len(uploads), "records")
PYTHON
touch -d "2001-02-03 04:05:06" "$DOS_DRIVE"/FILES/*

# A round of a program: its four runs, each on a copy of its own (L1.LOG to L4.LOG, made by
# DOSBox's COPY before the clock starts), one ERRORLEVEL case each (M11, T23, ...).
for round in $(seq "$ROUNDS"); do
    for program in MINJOB TOUCHLOG; do
        for copy in $(seq $COPIES); do
            dos_line "COPY LOG.ORG L$copy.LOG > NUL"
        done
        dos_line "TICKS.EXE >> $program.TIM"
        for copy in $(seq $COPIES); do
            if [ $program == TOUCHLOG ]; then
                dos_run "T$round$copy" LEAVE.EXE 128 TOUCHLOG.EXE L$copy.LOG
            else
                dos_run "M$round$copy" MINJOB.EXE L$copy.LOG
            fi
        done
        dos_line "TICKS.EXE >> $program.TIM"
        dos_line "COPY L1.LOG $program.NEW > NUL"
    done
done
dos_batch_run || exit 1

# The milliseconds of each round of the program (for one run of the four), and the best.
rounds() {
    tr -d '\r' <"$DOS_DRIVE/$1.TIM" | paste - - | awk -v copies=$COPIES '
        { took = ($2 - $1) * 54.925 / copies; all = all sprintf(" %d", took)
          if (best == "" || took < best) best = took }
        END { printf "%d%s\n", best, all }'
}
read -r minimal minimal_all <<<"$(rounds MINJOB)"
read -r touchlog touchlog_all <<<"$(rounds TOUCHLOG)"
RATIO=$(awk -v t="$touchlog" -v m="$minimal" 'BEGIN { printf "%.2f", t / (m ? m : 1) }')
printf 'log of %s bytes; ms a run, by round: MINJOB%s; TOUCHLOG%s\n' \
    "$(stat -c %s "$DOS_DRIVE/LOG.ORG")" "$minimal_all" "$touchlog_all"
printf 'best: MINJOB %d ms, TOUCHLOG %d ms: %s times as long\n' "$minimal" "$touchlog" "$RATIO"

for round in $(seq "$ROUNDS"); do
    for copy in $(seq $COPIES); do
        dos_check "MINJOB's ERRORLEVEL, run $round.$copy" "$(dos_level "M$round$copy")" 0
        dos_check "TOUCHLOG's ERRORLEVEL with 128 KB free, run $round.$copy" \
            "$(dos_level "T$round$copy")" 0
    done
done
dos_check "the same new log" "$(cmp "$DOS_DRIVE/MINJOB.NEW" "$DOS_DRIVE/TOUCHLOG.NEW" && echo same)" same
dos_check "every record marked" "$(grep -c 'OPUS UL-' "$DOS_DRIVE/TOUCHLOG.NEW")" 0
dos_check "every upload dated" "$(find "$DOS_DRIVE/FILES" -type f ! -newermt 2002-01-01 | wc -l)" 0
dos_check "TOUCHLOG at most twice as long" \
    "$(awk -v r="$RATIO" 'BEGIN { print (r <= 2 ? "yes" : "no") }')" yes
dos_finish
