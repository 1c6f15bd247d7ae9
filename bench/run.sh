#!/usr/bin/env bash
# The cost of touchlog side by side with other ways to do its job: the least a program can do for
# it with touchlog's own calls (the log read once, the copy written once, each upload dated
# through a look at it), the same with the upload's first byte written back instead, and with
# touchlog's old pattern of calls (reads of 128 bytes, two writes a line), and a shell script and
# a Python script that make the same log; then the cost of starting at all, of re-dating a large
# upload and of finding DOS names in folders of many files, beside the least a program can do for
# those. Usage: bench/run.sh [MiB:EVERY ...]   (default 16:100 16:20 4:2, logs of that many MiB
# with one line in EVERY an upload record; BENCH_FOLDERS="1000 20000 200000 1000000" sets the
# folder sizes). Builds in release mode, generates the logs in a scratch folder, prints tables.
# BENCH_BUILD names the folder to build in (default build-release beside bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rows=("${@:-16:100 16:20 4:2}")
read -r -a rows <<<"${rows[*]}"
folder_sizes=(${BENCH_FOLDERS:-1000 20000 200000 1000000})
python=${PYTHON:-/usr/bin/python3}  # the system's own, whatever else is on PATH
for tool in hyperfine valgrind /usr/bin/time strace "$python"; do
    command -v "$tool" >/dev/null || { echo "bench needs $tool (apt-get install hyperfine valgrind time strace python3)"; exit 2; }
done

build=${BENCH_BUILD:-$here/../build-release}
cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 4 >/dev/null
touchlog=$build/touchlog
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for program in generate_log minimal_loop minimal_buffered minimal_looks minimal_dos_names; do
    cc -O2 -o "$work/$program" "$here/$program.c"
done

# The board: the upload files once, and a log of each size.
board=$work/board
mkdir -p "$board/FILES"
"$work/generate_log" 0 --names | while read -r name; do printf 'upload %s\n' "$name" >"$board/$name"; done

# The median wall time in seconds of a command run in the board's folder on a fresh copy of the
# log each time. HYPERFINE_OPTIONS may add options, such as -N to run the command without a shell.
median() {
    local log=$1 command=$2
    hyperfine --style none --warmup 1 --runs "$RUNS" --prepare "cp $log $board/OPUS.LOG" \
        ${HYPERFINE_OPTIONS:-} --export-json "$work/timing.json" "$command" >/dev/null 2>&1
    sed -n 's/.*"median": *\([0-9.e-]*\).*/\1/p' "$work/timing.json" | head -n 1
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# The contenders, each run in the board's folder without a shell; touchlog comes first, the limit
# that makes touchlog's calls second.
names=(touchlog limit write-back two-writes python shell)
commands=(
    "$touchlog OPUS.LOG"
    "$work/minimal_looks OPUS.LOG OPUS.\$\$\$"
    "$work/minimal_buffered OPUS.LOG OPUS.\$\$\$"
    "$work/minimal_loop OPUS.LOG OPUS.\$\$\$"
    "$python $here/touchlog.py OPUS.LOG"
    "sh $here/touchlog.sh OPUS.LOG"
)

# Every contender does exactly touchlog's job: the same bytes in the log, the uploads' bytes
# untouched, nothing left beside the log.
check_same_job() {
    local log=$1 i
    cp "$log" "$board/OPUS.LOG" && (cd "$board" && $touchlog OPUS.LOG)
    cp "$board/OPUS.LOG" "$work/by-touchlog"
    local uploads
    uploads=$(cd "$board" && sha1sum FILES/*)
    for i in "${!commands[@]}"; do
        cp "$log" "$board/OPUS.LOG" && (cd "$board" && ${commands[i]})
        cmp -s "$board/OPUS.LOG" "$work/by-touchlog" || { echo "${names[i]} makes another log"; exit 1; }
        [ "$(cd "$board" && sha1sum FILES/*)" == "$uploads" ] || { echo "${names[i]} changed an upload"; exit 1; }
        [ "$(ls "$board")" == "$(printf 'FILES\nOPUS.LOG')" ] || { echo "${names[i]} left $(ls "$board")"; exit 1; }
    done
}

# The median wall times in seconds of the contenders, in their order: RUNS rounds after one to
# warm up, each round running every contender once on a fresh copy of the log, so that a change
# in the machine's load meets all of them alike.
interleaved_medians() {
    local log=$1 round i
    for i in "${!commands[@]}"; do : >"$work/times-$i"; done
    for round in $(seq 0 "$RUNS"); do
        (cd "$board" && hyperfine -N --style none --runs 1 --prepare "cp $log $board/OPUS.LOG" \
            --export-json "$work/round.json" "${commands[@]}" >/dev/null 2>&1)
        [ "$round" -eq 0 ] && continue
        sed -n 's/.*"median": *\([0-9.e-]*\).*/\1/p' "$work/round.json" | paste -sd' ' >>"$work/rounds"
    done
    for i in "${!commands[@]}"; do
        awk -v column=$((i + 1)) '{ print $column }' "$work/rounds" | sort -g |
            awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
    done
    rm -f "$work/rounds"
}

# Every system call of a command's run on a fresh copy of the log.
calls_of() {
    cp "$1" "$board/OPUS.LOG"
    (cd "$board" && strace -f -c -o "$work/strace.txt" $2 >/dev/null)
    awk '$NF == "total" { print $4 }' "$work/strace.txt"
}
# Every user-space instruction of a command's run on a fresh copy of the log.
instructions_of() {
    cp "$1" "$board/OPUS.LOG"
    (cd "$board" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" $2 \
        2>"$work/callgrind.txt" >/dev/null)
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.txt"
}
# What an upload costs a command: what a run on the log costs beyond one on the same log with
# every record handled already, divided by the records.
per_upload() {
    local measure=$1 log=$2 handled=$3 records=$4 command=$5
    ratio "$(( $($measure "$log" "$command") - $($measure "$handled" "$command") ))" "$records"
}

printf '\n%-8s %9s %11s %7s %11s %10s %7s %7s %9s %14s %15s %11s\n' "log" "records" "touchlog s" \
    "/limit" "/write-back" "/two-writes" "/python" "/shell" "peak KiB" "calls/upload" \
    "instr/upload" "instr/byte"
for row in "${rows[@]}"; do
    size=${row%:*} every=${row#*:}
    log=$work/log-$size-$every
    "$work/generate_log" "$size" "$every" >"$log"
    sed 's/OPUS UL-/OPUs UL-/' "$log" >"$log.handled"
    bytes=$(stat -c %s "$log")
    records=$(grep -c 'OPUS UL-' "$log")
    RUNS=$(( size >= 128 ? 3 : 7 ))
    check_same_job "$log"
    mapfile -t times < <(interleaved_medians "$log")

    cp "$log" "$board/OPUS.LOG"
    peak=$(cd "$board" && /usr/bin/time -f %M "$touchlog" OPUS.LOG 2>&1 >/dev/null)
    calls=$(per_upload calls_of "$log" "$log.handled" "$records" "${commands[0]}")
    limit_calls=$(per_upload calls_of "$log" "$log.handled" "$records" "${commands[1]}")
    instructions=- limit_instructions=- per_byte=-
    if [ "$size" -le 16 ]; then
        instructions=$(per_upload instructions_of "$log" "$log.handled" "$records" "${commands[0]}")
        limit_instructions=$(per_upload instructions_of "$log" "$log.handled" "$records" "${commands[1]}")
        per_byte=$(ratio "$(instructions_of "$log" "${commands[0]}")" "$bytes")
    fi
    printf '%-8s %9s %11.4f %7s %11s %10s %7s %7s %9s %14s %15s %11s\n' "$size MiB" "1 in $every" \
        "${times[0]}" "$(ratio "${times[0]}" "${times[1]}")" "$(ratio "${times[0]}" "${times[2]}")" \
        "$(ratio "${times[0]}" "${times[3]}")" "$(ratio "${times[0]}" "${times[4]}")" \
        "$(ratio "${times[0]}" "${times[5]}")" "$peak" "$calls / $limit_calls" \
        "$instructions / $limit_instructions" "$per_byte"
done
printf 'The five ratios are touchlog'"'"'s median wall time over the others'"'"', from interleaved runs: below\n'
printf '1 is faster than the other. calls/upload and instr/upload: every system call and every\n'
printf 'user-space instruction that a run makes beyond one on the same log with every record handled,\n'
printf 'divided by the records, of touchlog and of the limit; instr/byte: touchlog'"'"'s instructions per\n'
printf 'byte of log.\n'

# Starting at all: touchlog asked for its version, which touches no file, and a run on a log of
# one line, without a record, beside the limit's; the runs sync the copy and the folder.
printf '+ 21 Dec 22:19:02 OPUS Begin\r\n' >"$work/one-line.log"
RUNS=500
export HYPERFINE_OPTIONS=-N
printf '\nstart-up: touchlog --version %.6f s (%s instructions); a log of one line: touchlog %.6f s (%s), the limit %.6f s (%s)\n' \
    "$(median "$work/one-line.log" "$touchlog --version")" \
    "$(instructions_of "$work/one-line.log" "$touchlog --version")" \
    "$(median "$work/one-line.log" "$touchlog $board/OPUS.LOG")" \
    "$(instructions_of "$work/one-line.log" "$touchlog $board/OPUS.LOG")" \
    "$(median "$work/one-line.log" "$work/minimal_looks $board/OPUS.LOG $board/OPUS.\$\$\$")" \
    "$(instructions_of "$work/one-line.log" "$work/minimal_looks $board/OPUS.LOG $board/OPUS.\$\$\$")"
unset HYPERFINE_OPTIONS

# Re-dating costs the same whatever the size of the upload. Each run takes a few milliseconds, so
# these run without a shell around them and many times.
printf 'x' >"$board/ONE.BYTE"
truncate -s 4G "$board/HUGE.ISO"
for name in ONE.BYTE HUGE.ISO; do
    printf '= 21 Dec 22:19:02 OPUS UL-  %s\r\n' "$board/$name" >"$work/redate-$name"
done
RUNS=200
export HYPERFINE_OPTIONS=-N
t_one=$(median "$work/redate-ONE.BYTE" "$touchlog $board/OPUS.LOG")
t_huge=$(median "$work/redate-HUGE.ISO" "$touchlog $board/OPUS.LOG")
printf '\nre-dating a 4 GiB upload against a 1-byte one: %s (%.6f s against %.6f s)\n' \
    "$(ratio "$t_huge" "$t_one")" "$t_huge" "$t_one"

# DOS names: the board logs FILES\GAMEnnnnnn.ZIP in capitals, while the folder holds its files in
# lower case, so every name is found by matching ignoring case. The yardsticks are the least a
# program can do for that, and the same board with the names as they are on disk.
unset HYPERFINE_OPTIONS
board=$work/dos
# A log of upload records naming the files in turn, in the form given: "FILES\\GAME%06d.ZIP".
records_log() {
    awk -v n="$1" -v f="$2" -v form="$3" 'BEGIN { for (i = 0; i < n; i++)
        printf "= 21 Dec 22:19:02 OPUS UL-  " form "\r\n", i % f + 1 }'
}
# Every system call of a run on a fresh copy of the log, per record.
calls_per_record() {
    cp "$1" "$board/OPUS.LOG"
    (cd "$board" && strace -f -c -o "$work/strace.txt" "$touchlog" OPUS.LOG)
    ratio "$(awk '$NF == "total" { print $4 }' "$work/strace.txt")" "$2"
}
# The peak memory in KiB of a run on a fresh copy of the log.
peak_of() {
    cp "$1" "$board/OPUS.LOG"
    (cd "$board" && /usr/bin/time -f %M "$touchlog" OPUS.LOG 2>&1 >/dev/null)
}
# The limit makes the same log as touchlog and leaves the board as it was.
check_same_dos_job() {
    local after
    cp "$work/dos.log" "$board/OPUS.LOG" && (cd "$board" && $touchlog OPUS.LOG)
    cp "$board/OPUS.LOG" "$work/by-touchlog"
    after=$(ls "$board"; ls "$board/files" | wc -l)
    cp "$work/dos.log" "$board/OPUS.LOG" && (cd "$board" && "$work/minimal_dos_names" OPUS.LOG 'OPUS.$$$')
    cmp -s "$board/OPUS.LOG" "$work/by-touchlog" || { echo "the DOS-names limit makes another log"; exit 1; }
    [ "$(ls "$board"; ls "$board/files" | wc -l)" == "$after" ] || { echo "the DOS-names limit left $(ls "$board")"; exit 1; }
}
# The median wall times in seconds of touchlog on DOS names, the limit on DOS names and touchlog
# on exact names: RUNS rounds after one to warm up, each running all three once on fresh logs.
interleaved_dos_medians() {
    local round i
    for round in $(seq 0 "$RUNS"); do
        (cd "$board" && hyperfine -N --style none --runs 1 \
            --prepare "cp $work/dos.log $board/OPUS.LOG" --prepare "cp $work/dos.log $board/OPUS.LOG" \
            --prepare "cp $work/exact.log $board/OPUS.LOG" --export-json "$work/round.json" \
            "$touchlog OPUS.LOG" "$work/minimal_dos_names OPUS.LOG OPUS.\$\$\$" "$touchlog OPUS.LOG" \
            >/dev/null 2>&1)
        [ "$round" -eq 0 ] && continue
        sed -n 's/.*"median": *\([0-9.e-]*\).*/\1/p' "$work/round.json" | paste -sd' ' >>"$work/rounds"
    done
    for i in 1 2 3; do
        awk -v column=$i '{ print $column }' "$work/rounds" | sort -g |
            awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
    done
    rm -f "$work/rounds"
}
printf '\n%-8s %8s %12s %9s %9s %9s %9s %14s %12s %11s\n' "files" "records" "DOS names s" "limit s" \
    "vs limit" "exact s" "vs exact" "calls/upload" "exact calls" "bytes/file"
for files in "${folder_sizes[@]}"; do
    rm -rf "$board" && mkdir -p "$board/files"
    (cd "$board" && seq -f 'files/game%06g.zip' 1 "$files" | xargs touch)
    for records in 1000 10000; do
        records_log "$records" "$files" 'FILES\\GAME%06d.ZIP' >"$work/dos.log"
        records_log "$records" "$files" 'files/game%06d.zip' >"$work/exact.log"
        RUNS=$(( files >= 200000 ? 5 : 9 ))
        check_same_dos_job
        mapfile -t times < <(interleaved_dos_medians)
        bytes_per_file=-  # below 100,000 files, lost in the run's own memory
        if [ "$files" -ge 100000 ]; then
            bytes_per_file=$(ratio "$(( ($(peak_of "$work/dos.log") - $(peak_of "$work/exact.log")) * 1024 ))" "$files")
        fi
        printf '%-8s %8s %12.4f %9.4f %9s %9.4f %9s %14s %12s %11s\n' "$files" "$records" \
            "${times[0]}" "${times[1]}" "$(ratio "${times[0]}" "${times[1]}")" "${times[2]}" \
            "$(ratio "${times[0]}" "${times[2]}")" "$(calls_per_record "$work/dos.log" "$records")" \
            "$(calls_per_record "$work/exact.log" "$records")" "$bytes_per_file"
    done
done
printf 'DOS names s: touchlog on names in capitals; limit s: the least a program can do for them; exact\n'
printf 's: touchlog on the names as they are on disk. vs limit and vs exact: touchlog'"'"'s DOS-name run\n'
printf 'over the limit'"'"'s and over its exact-name run, medians of interleaved wall times; calls: every\n'
printf 'system call of a run, divided by its records; bytes/file: the peak memory of the DOS-name run\n'
printf 'above the exact-name run'"'"'s, divided by the files of the folder.\n'
