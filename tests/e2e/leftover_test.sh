#!/usr/bin/env bash
# A temporary log left behind is emptied only when it holds no line that the log lacks: a copy
# that a failure left, or the old log of a run cut short right after its swap. The old log into
# which a board that had opened it just before the swap then wrote a late line is kept aside
# under a name that no run empties, and the run goes on as it would.
source "$(dirname "$0")/lib.sh"
LATE='= 22 Dec 05:00:02 OPUS a late line, written into the old log'

# A board whose log a run has handled: OLD is the log before, NEW after.
make_board() {
    put UP.ZIP 'up'
    put_lines OPUS.LOG 'first' "$(record UP.ZIP)" 'last'
    cp OPUS.LOG "$OUTPUT/old.log"
    put_lines "$OUTPUT/new.log" 'first' "$(handled UP.ZIP)" 'last'
}

# name | what is left under the temporary name, beside the new log | kept aside (or -)
while IFS='|' read -r name make kept; do
    new_case "leftover: $name"
    make_board
    cp "$OUTPUT/new.log" OPUS.LOG
    eval "$make"
    cp 'OPUS.$$$' "$OUTPUT/leftover"
    run_touchlog OPUS.LOG
    check_success
    check "the log" "$(cmp OPUS.LOG "$OUTPUT/new.log" && echo new)" new
    check_absent 'OPUS.$$$'
    if [ "$kept" == - ]; then
        check "names beside the log" "$(ls)" "$(printf 'OPUS.LOG\nUP.ZIP')"
    else
        check "the leftover, kept as $kept" "$(cmp "$kept" "$OUTPUT/leftover" && echo kept)" kept
    fi
done <<ROWS
the old log of a run cut short after its swap|cp "\$OUTPUT/old.log" 'OPUS.\$\$\$'|-
the old log, and a late line that a board wrote into it|cp "\$OUTPUT/old.log" 'OPUS.\$\$\$'; printf '%s\r\n' "\$LATE" >>'OPUS.\$\$\$'|OPUS.\$01
a copy that a full disk cut short in a line|head -c 30 "\$OUTPUT/new.log" >'OPUS.\$\$\$'|-
a copy cut short, with the next run's marks|head -c 30 "\$OUTPUT/old.log" >'OPUS.\$\$\$'|-
a file of other lines|put_lines 'OPUS.\$\$\$' 'another text altogether'|OPUS.\$01
more lines than the log|cp "\$OUTPUT/new.log" 'OPUS.\$\$\$'; printf 'more\r\n' >>'OPUS.\$\$\$'|OPUS.\$01
the first kept name taken|put_lines 'OPUS.\$01' 'kept before'; put_lines 'OPUS.\$\$\$' 'other'|OPUS.\$02
ROWS

# Every kept name taken: the leftover's lines that the log lacks go to the log's end, and the
# run goes on; no kept leftover is touched.
new_case "leftover: every kept name taken"
make_board
cp "$OUTPUT/new.log" OPUS.LOG
cp "$OUTPUT/old.log" 'OPUS.$$$'
printf '%s\r\n' "$LATE" >>'OPUS.$$$'
for n in $(seq -w 1 99); do put_lines "OPUS.\$$n" "kept $n"; done
take_snapshot
run_touchlog OPUS.LOG
check "exit status" "$STATUS" 0
check "the detail line" "$ERR" \
    "touchlog: OPUS.\$\$\$: no free name to keep a leftover under (its lines that the log lacked are at the end of the log now)$STREAM_NEWLINE"
check_lines OPUS.LOG 'first' "$(handled UP.ZIP)" 'last' "$LATE"
check_absent 'OPUS.$$$'
check "the kept leftovers" "$(for n in $(seq -w 1 99); do cat "OPUS.\$$n"; done | md5sum)" \
    "$(for n in $(seq -w 1 99); do printf 'kept %s\r\n' "$n"; done | md5sum)"
run_touchlog OPUS.LOG
check_success
check_lines OPUS.LOG 'first' "$(handled UP.ZIP)" 'last' "$LATE"

# A copy that a failed run left is the run's own whatever the log's framing: the next run empties
# it and does the job, and keeps nothing aside. Each log has records of the folders F1 to F3;
# each failure is a record whose folder is missing, made before the next run. The log afterwards
# is the one that a single run on the board with every folder would make.
R1=$(record 'F1\A.ZIP') R2=$(record 'F2\B.ZIP') R3=$(record 'F3\C.ZIP')
LONG=$(printf 'p%.0s' {1..300})
# name | the log, a printf format of the records $R1 to $R3
while IFS='|' read -r name format; do
    for failing in 1 2 3; do
        new_case "a copy left by a failure at record $failing, of a log with $name"
        eval "log=\$(printf \"$format\")"
        mkdir -p F1 F2 F3
        printf '%s' "$log" >OPUS.LOG
        cp OPUS.LOG "$OUTPUT/old.log"
        (cd "$OUTPUT" && mkdir -p single/F1 single/F2 single/F3 && cp old.log single/OPUS.LOG &&
            cd single && "$TOUCHLOG" OPUS.LOG >/dev/null 2>&1)
        rmdir "F$failing"
        run_touchlog OPUS.LOG
        check "the failed run's status" "$STATUS" 76
        mkdir "F$failing"
        run_touchlog OPUS.LOG
        check_success
        check "the log" "$(cmp OPUS.LOG "$OUTPUT/single/OPUS.LOG" && echo as one run makes it)" \
            "as one run makes it"
        check "names beside the log" "$(ls)" "$(printf 'F1\nF2\nF3\nOPUS.LOG')"
    done
done <<'ROWS'
CR LF line ends|first\r\n$R1\r\n$R2\r\n$R3\r\n
lone CRs|first\r$R1\r$R2\r$R3\r
LF as data|x\ny\r\n$R1\r\n\nlead\r\n$R2\r\n$R3\r\n
runs of LF after a CR|first\r\n\n\n$R1\r\n\n$R2\r\n\n\n$R3
a Ctrl-Z then LF|x\032\ny\r\n$R1\r\n$R2\r\n$R3\r\n
Ctrl-Zs among the records|$R1\032\r\n\032$R2\r\n$R3\032
pieces of 255 bytes|$LONG\r\n$R1\r\n$LONG\n$LONG\r\n$R2\r\n$R3\r\n
a piece that begins with LF|$(printf 'q%.0s' {1..255})\nrest\r\n$R1\r\n$R2\r\n$R3\r\n
ROWS

# A record that fails night after night leaves a copy each night, and no night keeps one aside:
# once its folder is made, the next run does the job.
new_case "a record that fails for 120 nights, then its folder is made"
mkdir -p F1 F3
printf 'x\032\ny\r\n%s\r\n%s\r\n%s\r\n' "$R1" "$R2" "$R3" >OPUS.LOG
failed=0
for _ in $(seq 1 120); do
    run_touchlog OPUS.LOG
    [ "$STATUS" -eq 76 ] && failed=$((failed + 1))
done
check "nights that failed at the record" "$failed" 120
mkdir F2
run_touchlog OPUS.LOG
check_success
check "names beside the log" "$(ls)" "$(printf 'F1\nF2\nF3\nOPUS.LOG')"

# The run killed right after its swap, by strace at the removal of the swapped-out old log: the
# old log is left under the temporary name. Before the next run, a board that had opened the log
# just before the swap writes its line into that old log.
new_case "leftover: a run killed right after its swap, then a late line"
if [ "$TARGET" != posix ] || ! strace -qq -o /dev/null -e trace=none true 2>/dev/null; then
    say_skipped "SKIPPED $CASE: strace cannot trace a program here"
else
    make_board
    WRAP=(strace -qq -o /dev/null -e trace=unlinkat -e inject=unlinkat:signal=KILL:when=1)
    run_touchlog OPUS.LOG
    WRAP=()
    check "the killed run's status" "$STATUS" 137
    check "the log after the kill" "$(cmp OPUS.LOG "$OUTPUT/new.log" && echo new)" new
    check "the temporary log after the kill" "$(cmp 'OPUS.$$$' "$OUTPUT/old.log" && echo old)" old
    printf '%s\r\n' "$LATE" >>'OPUS.$$$'
    run_touchlog OPUS.LOG
    check_success
    check "the log" "$(cmp OPUS.LOG "$OUTPUT/new.log" && echo new)" new
    check_lines 'OPUS.$01' 'first' "$(record UP.ZIP)" 'last' "$LATE"
    check_absent 'OPUS.$$$'
fi

# A run on DOS stopped between the log's removal and its complete copy's rename leaves the log
# only as OPUS.$NL. The next run gives the copy the log's name; a record that names the log in
# another case, which only a DOS name finds, is the log then, and no new file beside it. The dry
# run before it foresees just that.
new_case "a complete copy and no log: a record that names the log in another case"
put NEW.ZIP 'new'
put_lines 'OPUS.$NL' "$(handled UP.ZIP)" "$(record opus.log)" "$(record new.zip)"
run_touchlog --dry-run OPUS.LOG
foreseen=$OUT
check "what the dry run foresees" "$(tr -d '\r' <<<"$foreseen")" \
    'line 2: opus.log: mark only: the log or its temporary log
line 3: new.zip: re-date'
run_touchlog -v OPUS.LOG
check "exit status" "$STATUS" 0
check "console" "$ERR" ""
check "what the run did" "$OUT" "$foreseen"
check "names beside the log" "$(ls)" "$(printf 'NEW.ZIP\nOPUS.LOG')"
check_lines OPUS.LOG "$(handled UP.ZIP)" "$(handled opus.log)" "$(handled new.zip)"

finish
