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

finish
