#!/usr/bin/env bash
# Runs touchlog on a copy of the demo board, with its uploads dated in the past, and shows what
# happened: for each upload record its file's date before and after and why, the lines that the
# run marked, and the Ctrl-Z that the new log no longer holds. The bundled board stays as it is,
# and the copy is removed at the end.
# Usage: demo/run.sh [TOUCHLOG]   (default: the touchlog installed with the demo where it runs
# from PREFIX/share/doc/touchlog/examples, otherwise build/touchlog of the source tree)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
case $here in
    */share/doc/touchlog/examples) default=${here%/share/doc/touchlog/examples}/bin/touchlog ;;
    *) default=$here/../build/touchlog ;;
esac
touchlog=$(realpath "${1:-$default}")
board=$(mktemp -d)
old_log=$(mktemp)
trap 'rm -rf "$board" "$old_log"' EXIT
cp -R "$here/bbs/." "$board/"
touch -d '1993-06-01 12:00' "$board"/FILES/*
cd "$board"
TEXT_END=$'\x1a'

# The log's lines as touchlog reads them, without their CR LF, one per line: no Ctrl-Z is shown,
# and Ctrl-Zs between text of a line end that line.
log_lines() {
    tr -d '\r' <"$1" | sed -e "s/^$TEXT_END*//" -e "s/$TEXT_END*\$//" -e "s/$TEXT_END\{1,\}/\n/g"
}

# The file that a name of the log leads to: backslashes are folders, each part matched ignoring
# case, as touchlog finds DOS names. A part that matches nothing is kept as written.
host_name() {
    local path=. part match
    IFS='\' read -r -a parts <<<"$1"
    for part in "${parts[@]}"; do
        match=$(find "$path" -mindepth 1 -maxdepth 1 -iname "$part" -print -quit 2>/dev/null)
        path=${match:-$path/$part}
    done
    printf '%s' "${path#./}"
}
date_of() { if [ -e "$1" ]; then date -r "$1" '+%Y-%m-%d %H:%M'; else printf 'missing'; fi; }

printf '== the demo board before the run\n'
ls -l --time-style='+%Y-%m-%d %H:%M' FILES | tail -n +2
printf -- '-- OPUS.LOG (%s bytes)\n' "$(stat -c %s OPUS.LOG)"
log_lines OPUS.LOG

# Each upload record, new or handled, with the state of its file before the run.
cp OPUS.LOG "$old_log"
records=()
while IFS=: read -r number line; do
    name=${line:28}
    file=$(host_name "$name")
    records+=("$number|${line:17:8}|$name|$file|$(date_of "$file")|$(stat -c %s "$file" 2>/dev/null || echo -)")
done < <(log_lines OPUS.LOG | grep -n '^.\{17\} OPU[Ss] UL-')

status=0
"$touchlog" OPUS.LOG || status=$?
printf '\n== touchlog OPUS.LOG exited with status %s\n\n' "$status"

printf '%-5s %-18s %-18s %-17s %-17s %s\n' line record file before after why
for record in "${records[@]}"; do
    IFS='|' read -r number marker name file before size <<<"$record"
    file=$(host_name "$name")
    after=$(date_of "$file")
    if [ "$marker" == " OPUs UL" ]; then
        why="handled before (OPUs): left alone"
    elif [ "$before" == missing ] && [ "$after" != missing ]; then
        why="created empty: the upload was missing"
    elif [ "$after" != "$before" ] && [ "$size" == 0 ]; then
        why="re-dated: an empty file, given the date"
    elif [ "$after" != "$before" ]; then
        why="re-dated: given the current date, not a byte changed"
    else
        why="not re-dated: the run failed"
    fi
    [ "$file" != "${name//\\//}" ] && why="$why; found as $file"
    printf '%-5s %-18s %-18s %-17s %-17s %s\n' "$number" "$name" "$file" "$before" "$after" "$why"
done

printf '\n-- the lines that the run marked (OPUS UL- became OPUs UL-)\n'
diff <(log_lines "$old_log") <(log_lines OPUS.LOG) | sed -n 's/^> //p' || true

old_size=$(stat -c %s "$old_log")
new_size=$(stat -c %s OPUS.LOG)
printf '\n-- OPUS.LOG: %s bytes before, %s after\n' "$old_size" "$new_size"
marks() { tr -cd "$TEXT_END" <"$1" | wc -c; }
if [ "$(marks "$old_log")" -gt 0 ] && [ "$(marks OPUS.LOG)" -eq 0 ]; then
    printf 'The old log held %s Ctrl-Z, where a DOS program stops reading: touchlog copies none and\n' \
        "$(marks "$old_log")"
    printf 'reads on behind it, so lines appended after a Ctrl-Z are kept and handled too.\n'
fi
