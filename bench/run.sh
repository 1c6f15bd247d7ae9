#!/usr/bin/env bash
# The cost of touchlog, side by side with GNU sed and with the least a program can do for the same
# job under the same pattern of system calls; then the cost of finding DOS names in folders of many
# files. Usage: bench/run.sh [MiB ...]   (default 1 16 128; BENCH_FOLDERS="2000 20000 200000" sets
# the folder sizes). Builds in release mode, generates the logs in a scratch folder, prints tables.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sizes=("${@:-1 16 128}")
read -r -a sizes <<<"${sizes[*]}"
folder_sizes=(${BENCH_FOLDERS:-2000 20000 200000})
for tool in hyperfine valgrind /usr/bin/time strace; do
    command -v "$tool" >/dev/null || { echo "bench needs $tool (apt-get install hyperfine valgrind time strace)"; exit 2; }
done

build=$here/../build-release
cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 4 >/dev/null
touchlog=$build/touchlog
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/generate_log" "$here/generate_log.c"
cc -O2 -o "$work/minimal_loop" "$here/minimal_loop.c"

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

sed_script='s/\r$//; s/^\(.\{18\}\)OPUS UL-/\1OPUs UL-/; s/$/\r/'
printf '\n%-8s %12s %14s %12s %12s %14s\n' "log" "touchlog s" "limit / tl" "sed / tl" "peak KiB" "instr / byte"
for size in "${sizes[@]}"; do
    log=$work/log-$size
    "$work/generate_log" "$size" >"$log"
    bytes=$(stat -c %s "$log")
    RUNS=$(( size >= 128 ? 3 : 10 ))

    # The limit must do exactly the same job.
    cp "$log" "$board/OPUS.LOG" && (cd "$board" && "$touchlog" OPUS.LOG) && cp "$board/OPUS.LOG" "$work/by-touchlog"
    cp "$log" "$board/OPUS.LOG" && (cd "$board" && "$work/minimal_loop" OPUS.LOG OPUS.\$\$\$)
    cmp -s "$board/OPUS.LOG" "$work/by-touchlog" || { echo "the minimal loop's log differs"; exit 1; }

    t_touchlog=$(median "$log" "cd $board && $touchlog OPUS.LOG")
    t_limit=$(median "$log" "cd $board && $work/minimal_loop OPUS.LOG OPUS.\\\$\\\$\\\$")
    t_sed=$(median "$log" "cd $board && sed '$sed_script' OPUS.LOG > new.log")

    cp "$log" "$board/OPUS.LOG"
    peak=$(cd "$board" && /usr/bin/time -f %M "$touchlog" OPUS.LOG 2>&1 >/dev/null)

    instructions=-
    if [ "$size" -le 16 ]; then
        cp "$log" "$board/OPUS.LOG"
        (cd "$board" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
            "$touchlog" OPUS.LOG 2>"$work/callgrind.txt")
        total=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.txt")
        instructions=$(ratio "$total" "$bytes")
    fi
    printf '%-8s %12.4f %14s %12s %12s %14s\n' "$size MiB" "$t_touchlog" \
        "$(ratio "$t_limit" "$t_touchlog")" "$(ratio "$t_sed" "$t_touchlog")" "$peak" "$instructions"
done

# Re-dating costs one byte whatever the size of the upload. Each run takes a few milliseconds, so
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
printf 'limit / tl and sed / tl are wall-time ratios of medians: below 1 is faster than touchlog.\n'

# DOS names: the board logs FILES\GAMEnnnnnn.ZIP in capitals, while the folder holds its files in
# lower case, so every name is found by matching ignoring case. The same board with the names as
# they are on disk is the yardstick. Each run gets a fresh copy of the log.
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
printf '\n%-8s %8s %12s %12s %8s %14s %14s\n' "files" "records" "DOS names s" "exact s" "ratio" \
    "calls/upload" "exact calls"
for files in "${folder_sizes[@]}"; do
    rm -rf "$board" && mkdir -p "$board/files"
    (cd "$board" && seq -f 'files/game%06g.zip' 1 "$files" | xargs touch)
    for records in 1000 10000; do
        records_log "$records" "$files" 'FILES\\GAME%06d.ZIP' >"$work/dos.log"
        records_log "$records" "$files" 'files/game%06d.zip' >"$work/exact.log"
        RUNS=$(( files >= 200000 ? 3 : 5 ))
        t_dos=$(median "$work/dos.log" "cd $board && $touchlog OPUS.LOG")
        t_exact=$(median "$work/exact.log" "cd $board && $touchlog OPUS.LOG")
        printf '%-8s %8s %12.4f %12.4f %8s %14s %14s\n' "$files" "$records" "$t_dos" "$t_exact" \
            "$(ratio "$t_dos" "$t_exact")" "$(calls_per_record "$work/dos.log" "$records")" \
            "$(calls_per_record "$work/exact.log" "$records")"
    done
done
printf 'ratio: the DOS-name run over the exact-name run, medians of wall time; calls: every system\n'
printf 'call of a run, divided by its records.\n'
