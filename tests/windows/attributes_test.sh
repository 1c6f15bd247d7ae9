#!/usr/bin/env bash
# The log's DOS attributes, set as a sysop sets them, with attrib: a read-only log is refused at
# once, and the new log takes the log's attributes only when it is complete.
source "$(dirname "$0")/windows_lib.sh"

# The attribute letters that attrib shows for the file.
attributes_of() {
    local shown
    shown=$("$TOUCHLOG_WINE" attrib "$1" | tr -d '\r')
    printf '%s' "${shown%%[A-Z]:\\*}" | tr -d ' '
}

new_case "a read-only log is refused at its open, and after attrib -r the next run does it all"
put UP.ZIP 'up'
put_lines OPUS.LOG 'first' "$(record UP.ZIP)"
"$TOUCHLOG_WINE" attrib +r OPUS.LOG
take_snapshot
run_touchlog OPUS.LOG
check_failure 75 3
check_unchanged
"$TOUCHLOG_WINE" attrib -r OPUS.LOG
run_touchlog OPUS.LOG
check_success
check_lines OPUS.LOG 'first' "$(handled UP.ZIP)"
check_redated UP.ZIP
check_absent OPUS.\$\$\$

new_case "a hidden log: a copy that a failure leaves is plain, the new log is hidden"
put UP.ZIP 'up'
put RO.ZIP 'ro'
"$TOUCHLOG_WINE" attrib +r RO.ZIP
put_lines OPUS.LOG 'first' "$(record UP.ZIP)" "$(record RO.ZIP)"
"$TOUCHLOG_WINE" attrib +h OPUS.LOG
run_touchlog OPUS.LOG
check_failure 75 12
check "the copy's attributes" "$(attributes_of 'OPUS.$$$')" "A"
"$TOUCHLOG_WINE" attrib -r RO.ZIP
run_touchlog OPUS.LOG
check_success
check_lines OPUS.LOG 'first' "$(handled UP.ZIP)" "$(handled RO.ZIP)"
check "the new log's attributes" "$(attributes_of OPUS.LOG)" "AH"

finish
