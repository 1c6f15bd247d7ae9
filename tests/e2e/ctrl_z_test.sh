#!/usr/bin/env bash
# A Ctrl-Z is never copied, and nothing behind it is lost: where text stands before it on its line
# and no CR comes right behind it, it ends that line; anywhere else it is left out. The lines
# behind it are read, copied and handled like any other.
source "$(dirname "$0")/lib.sh"

# name | the log | the log after the run
check_log_rows "ctrl-z " <<'ROWS'
after the last line|one\r\n\x1a|one\r\n
between two lines|one\r\n\x1atwo\r\n|one\r\ntwo\r\n
first|\x1aone\r\n|one\r\n
ending the last line|one\x1a|one\r\n
between text|one\x1atwo\r\n|one\r\ntwo\r\n
before the line end|one\x1a\r\ntwo\r\n|one\r\ntwo\r\n
before a lone cr|one\x1a\rtwo|one\r\ntwo\r\n
several between text|one\x1a\x1a\x1atwo\r\n|one\r\ntwo\r\n
several before the line end|one\x1a\x1a\r\ntwo\r\n|one\r\ntwo\r\n
before a lf, which is data|one\x1a\ntwo\r\n|one\r\n\ntwo\r\n
between cr and lf|one\r\x1a\ntwo\r\n|one\r\ntwo\r\n
behind a lf, before a cr that is data|one\n\x1a\rtwo\r\n|one\n\rtwo\r\n
only ctrl-zs|\x1a\x1a\x1a|
ROWS

a255=$(printf 'a%.0s' {1..255})
a254=${a255:1}
# name | the log | the log after the run, around a line cut at 255 bytes
while IFS='|' read -r name log expected; do
    new_case "ctrl-z $name"
    log=${log//A255/$a255} expected=${expected//A255/$a255}
    put OPUS.LOG "${log//A254/$a254}"
    run_touchlog OPUS.LOG
    check_success
    check_file OPUS.LOG "${expected//A254/$a254}"
done <<'ROWS'
right after a cut|A255\x1atwo\r\n|A255\r\ntwo\r\n
between a cut and its line end|A255\x1a\r\ntwo\r\n|A255\r\ntwo\r\n
one byte before a cut|A254\x1atwo\r\n|A254\r\ntwo\r\n
ROWS

new_case "a record behind a ctrl-z is marked and its upload re-dated, once"
put UP.ZIP 'PK\x03\x04 the archive'
put OPUS.LOG "last line of the night\r\n\x1a$(record UP.ZIP)\r\n"
run_touchlog OPUS.LOG
check_success
check_lines OPUS.LOG 'last line of the night' "$(handled UP.ZIP)"
check_redated UP.ZIP
check_file UP.ZIP 'PK\x03\x04 the archive'
cp OPUS.LOG first
touch -d "$PAST" UP.ZIP
run_touchlog OPUS.LOG
check_success
check "the log after a second run" "$(cmp OPUS.LOG first && echo same)" same
check_not_redated UP.ZIP

new_case "a record behind a ctrl-z that ends a line without its line end"
put UP.ZIP 'up'
put OPUS.LOG "cut short\x1a$(record UP.ZIP)\r\n"
run_touchlog OPUS.LOG
check_success
check_lines OPUS.LOG 'cut short' "$(handled UP.ZIP)"
check_redated UP.ZIP

# Any block that the log is read in ends at 1 MiB: the Ctrl-Zs meet the end of a block there.
filler_to() {
    local size=$1 line
    line=$(printf 'f%.0s' {1..62})
    while [ "$size" -gt 64 ]; do printf '%s\r\n' "$line"; size=$((size - 64)); done
    printf '%s\r\n' "${line:0:size-2}"
}
new_case "ctrl-zs across the end of a block, then a record"
put UP.ZIP 'up'
{ filler_to $((1024 * 1024 - 2)); printf 'x\x1a\x1ay\r\n%s\r\n' "$(record UP.ZIP)"; } >OPUS.LOG
{ filler_to $((1024 * 1024 - 2)); printf 'x\r\ny\r\n%s\r\n' "$(handled UP.ZIP)"; } >expected
run_touchlog OPUS.LOG
check_success
check "the log" "$(cmp OPUS.LOG expected && echo as expected)" "as expected"
check_redated UP.ZIP

new_case "a log of ctrl-zs only, longer than a block, becomes an empty log"
head -c $((2 * 1024 * 1024 + 3)) /dev/zero | tr '\0' '\032' >OPUS.LOG
run_touchlog OPUS.LOG
check_success
check_file OPUS.LOG ''
check_absent OPUS.\$\$\$

finish
