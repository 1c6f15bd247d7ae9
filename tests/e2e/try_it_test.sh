#!/usr/bin/env bash
# The README's "Try it" line as printed, on a fresh copy of the source (its files that git
# tracks): it builds the program alone, not the tests, runs the demo on a copy of the demo
# board, and leaves no copy of the board behind.
source "$(dirname "$0")/lib.sh"
SKIPPED=77
README=$SOURCE_DIR/README.md

if [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED: the demo is a shell script for the Linux build"
    exit $SKIPPED
fi
if ! git -C "$SOURCE_DIR" rev-parse --is-inside-work-tree >/dev/null 2>&1 || ! command -v cmake >/dev/null; then
    say_skipped "SKIPPED: needs the source as a git work tree, and cmake"
    exit $SKIPPED
fi
CASE=setup
demo_line=$(sed -n "/^## Try it/,/^## /p" "$README" | grep -E '^cmake .*demo/run\.sh')
check "the README's line" "$(wc -l <<<"$demo_line")" 1

new_case "Try it, on a fresh copy"
mkdir copy tmp
(cd "$SOURCE_DIR" && git ls-files -z | xargs -0 cp --parents -t "$DIR/copy")
cd copy
WRAP=(env "TMPDIR=$DIR/tmp" bash -c "$demo_line")
RUN_TIMEOUT=600 run_program
WRAP=()
check "exit status" "$STATUS" 0
for said in 'exited with status 0' 're-dated' 'created empty' 'handled before' 'Ctrl-Z'; do
    if grep -q "$said" <<<"$OUT"; then pass; else fail "the demo does not say [$said]"; fi
done
check "what the demo left behind" "$(ls -A "$DIR/tmp")" ""
check "the program" "$(test -x build/touchlog && echo built)" built
check_absent build/tests/unit_tests
check "the bundled board" "$(diff -r "$SOURCE_DIR/demo/bbs" demo/bbs && echo as it was)" "as it was"

finish
