#!/usr/bin/env bash
# The console is the terminal itself: the usage screen and the failure line are drawn on it even
# when standard output is redirected. Each case runs touchlog in an 80 x 25 tmux pane that is
# full of other text first, and reads the screen and the cursor back.
source "$(dirname "$0")/lib.sh"
EXPECTED_SCREEN=$(dirname "$(realpath "$0")")/usage_screen.txt
SKIPPED=77

if ! command -v tmux >/dev/null; then
    say_skipped "SKIPPED: tmux is not installed (apt-get install tmux), so no terminal can be tested"
    exit $SKIPPED
fi

# Runs touchlog with the arguments in a fresh pane, standard output redirected to a file.
# Sets SCREEN (25 rows), CURSOR ("column row", from 1), STATUS and REDIRECTED.
run_in_terminal() {
    local socket=$OUTPUT/tmux.socket
    printf 'set -g status off\n' >"$OUTPUT/tmux.conf"
    {
        printf 'for i in $(seq 1 30); do echo "old screen text $i"; done\n'
        printf 'cd %q && %q' "$DIR" "$TOUCHLOG"
        [ $# -gt 0 ] && printf ' %q' "$@"
        printf ' >%q; echo $? >%q\n' "$OUTPUT/redirected" "$OUTPUT/status.tmp"
        printf 'mv %q %q; exec sleep 60\n' "$OUTPUT/status.tmp" "$OUTPUT/status"
    } >"$OUTPUT/pane.sh"
    tmux -S "$socket" -f "$OUTPUT/tmux.conf" new-session -d -x 80 -y 25 "sh $OUTPUT/pane.sh"
    for _ in $(seq 1 100); do
        [ -f "$OUTPUT/status" ] && break
        sleep 0.1
    done
    SCREEN=$(tmux -S "$socket" capture-pane -p && echo x) && SCREEN=${SCREEN%x}
    CURSOR=$(tmux -S "$socket" display -p '#{cursor_x} #{cursor_y}')
    CURSOR="$((${CURSOR% *} + 1)) $((${CURSOR#* } + 1))"
    tmux -S "$socket" kill-server
    STATUS=$(cat "$OUTPUT/status" 2>/dev/null || echo "none: the run did not end")
    REDIRECTED=$(cat "$OUTPUT/redirected")
}

for arguments in "" "'   '"; do
    new_case "usage screen for [$arguments]"
    put OPUS.LOG "$(record UP.ZIP)\r\n"
    put OPUS.\$\$\$ 'an old temporary log'
    take_snapshot
    eval "run_in_terminal $arguments"
    check "exit status" "$STATUS" 0
    check "rows 1 to 23" "$(head -n 23 <<<"$SCREEN")" "$(cat "$EXPECTED_SCREEN")"
    check "rows 24 and 25" "$(printf "%s" "$SCREEN" | tail -n +24 | tr -d '\n')" ""
    check "rows on the screen" "$(printf "%s" "$SCREEN" | wc -l)" 25
    check "cursor" "$CURSOR" "1 24"
    check "redirected output" "$REDIRECTED" ""
    check_unchanged
done

new_case "the failure line is drawn on a line of its own on the terminal, and its detail below"
run_in_terminal MISSING.LOG
check "exit status" "$STATUS" 53
# The cursor stood in column 1 under the old text, and a new line is started all the same; after
# the detail line, the cursor is on a line of its own, where a shell's prompt would begin.
check "last rows" "$(printf "%s" "$SCREEN" | tail -n 5)" \
    "$(printf 'old screen text 30\n\nError 53  at pgm-ctr: 3\ntouchlog: MISSING.LOG: file not found\n')"
check "cursor" "$CURSOR" "1 25"
check "redirected output" "$REDIRECTED" ""

finish
