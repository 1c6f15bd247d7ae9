# What the cases that only Windows has share: the end-to-end library, and the small Windows
# programs that play the board and its neighbours (built by wine_e2e.sh).
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
if [ "$TARGET" != windows ] || [ -z "${TOUCHLOG_WINDOWS_TOOLS:-}" ]; then
    say_skipped "SKIPPED: these cases run under Wine, through tests/windows/wine_e2e.sh"
    exit 77
fi
TOOLS=$TOUCHLOG_WINDOWS_TOOLS

# True when the Windows program was built; otherwise says so, and the case is skipped.
has_tool() {
    [ -x "$TOOLS/$1" ] && return 0
    say_skipped "SKIPPED $CASE: $1.exe was not built (x86_64-w64-mingw32-gcc builds it)"
    return 1
}

# Returns once the file exists, or fails after half a minute.
wait_for_file() {
    for _ in $(seq 1 3000); do
        [ -e "$1" ] && return 0
        sleep 0.01
    done
    fail "$1 never appeared"
    return 1
}
