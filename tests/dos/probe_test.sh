#!/usr/bin/env bash
# probe_test.sh PROBE.EXE SCRDUMP.EXE USAGE_SCREEN TOUCHLOG.EXE
# What the start stub and the DOS console leave, seen from outside in one DOSBox start: the
# ERRORLEVEL of every kind of end, the command tail as typed, the screens drawn (USAGE_SCREEN is
# the usage screen's text, rows 1 to 23) and where the cursor was left; and TOUCHLOG's own usage
# screen, drawn with its output redirected.
source "$(dirname "$0")/dosbox_batch.sh"
DOS_SCREEN_DUMPER=$2
mapfile -t USAGE <"$3"

# A screen of 25 rows from the rows given (the rest blank), then its cursor line.
screen_of() {
    local cursor=$1
    shift
    local rows=("$@") row
    for row in $(seq 0 24); do
        printf '%s\n' "${rows[$row]:-}"
    done
    printf 'cursor %s\n' "$cursor"
}
screen_shown() { dos_screen_text "$1" | tr -d '\r'; }

dos_batch_start || exit 1
dos_copy "$1" PROBE.EXE
LEVELS=(0 1 2 14 76 127 128 200 254 255)
for level in "${LEVELS[@]}"; do
    dos_run "L$level" PROBE.EXE LEVEL "$level"
done
# The longest tail that the PSP holds: 126 characters, the space before them included.
TYPED='TAIL  two  spaces, "quotes", /SLASHES, and letters up to the end:'
while [ ${#TYPED} -lt 125 ]; do TYPED+=x; done
dos_line "PROBE.EXE $TYPED> TAIL.OUT"
dos_run THROW PROBE.EXE THROW
dos_screen THROW
dos_run OUTPUT PROBE.EXE OUTPUT
dos_run USAGE PROBE.EXE USAGE
dos_screen USAGE
dos_run AFTERUSE PROBE.EXE FAILURE
dos_screen AFTERUSE
dos_line CLS
dos_run FAILURE PROBE.EXE FAILURE
dos_screen FAILURE
dos_run SCROLL PROBE.EXE SCROLL
dos_screen SCROLL
dos_run WRAP PROBE.EXE WRAP
dos_screen WRAP
dos_copy "$4" TOUCHLOG.EXE || exit 1
dos_run NOARG TOUCHLOG.EXE
dos_screen NOARG
dos_batch_run || exit 1

for level in "${LEVELS[@]}"; do
    dos_check "the ERRORLEVEL of PROBE LEVEL $level" "$(dos_level "L$level")" "$level"
done
dos_check "the command tail" "$(dos_output TAIL)" $'[ '"$TYPED"$']\r'
dos_check "the ERRORLEVEL of an uncaught exception" "$(dos_level THROW)" 255
dos_check "the line of an uncaught exception" \
    "$(screen_shown THROW | grep -c '^abnormal program termination: terminate$')" 1
dos_check "a line through the console to standard output" "$(dos_output OUTPUT)" \
    $'a line on standard output\r'

dos_check "the usage screen" "$(screen_shown USAGE)" "$(screen_of 24,1 "${USAGE[@]}")"
dos_check "TOUCHLOG's usage screen" "$(screen_shown NOARG)" "$(screen_of 24,1 "${USAGE[@]}")"
dos_check "TOUCHLOG's ERRORLEVEL after it" "$(dos_level NOARG)" 0
dos_check "nothing of it on standard output" "$(dos_output NOARG)" ""
# The failure line drawn below the usage screen: rows 2 to 24 scroll three times (two lines
# and the end of the output), row 1 and row 25 stay.
AFTER=("${USAGE[0]}" "${USAGE[@]:4}" "" "Error 14  at pgm-ctr: 32" "touchlog: out of string space")
dos_check "the failure line below the usage screen" "$(screen_shown AFTERUSE)" "$(screen_of 24,1 "${AFTER[@]}")"
dos_check "the failure's ERRORLEVEL" "$(dos_level FAILURE)" 14
dos_check "the failure line on a clear screen" "$(screen_shown FAILURE)" \
    "$(screen_of 4,1 "" "Error 14  at pgm-ctr: 32" "touchlog: out of string space")"

# Rows 1 to 4 and 25 written, then lines from row 23: two new lines on row 24 scroll rows 2 to
# 24 twice, so rows 2 and 3 are gone and row 4 has come to row 2.
SCROLLED=("row 1" "row 4")
for row in $(seq 3 20); do SCROLLED+=(""); done
SCROLLED+=("line 1" "line 2" "line 3" "line 4" "row 25")
dos_check "new lines at the bottom" "$(screen_shown SCROLL)" "$(screen_of 24,7 "${SCROLLED[@]}")"

DIGITS=01234567890123456789012345678901234567890123456789012345678901234567890123456789
WRAPPED=("$DIGITS")
for row in $(seq 2 22); do WRAPPED+=(""); done
WRAPPED+=("$DIGITS" "01234")
dos_check "lines past the last column" "$(screen_shown WRAP)" "$(screen_of 24,6 "${WRAPPED[@]}")"
dos_finish
