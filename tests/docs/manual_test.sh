#!/usr/bin/env bash
# The manual and the README explain every failure number and location that the code has, and
# no other, and give each number the meaning that the detail line shows; the manual refers only
# to sections that it has, and formats without a warning.
source_dir=$1
failed=0
passed=0
compare() {
    if [ "$2" == "$3" ]; then passed=$((passed + 1)); else
        failed=$((failed + 1))
        printf 'FAIL %s:\n  code: %s\n  text: %s\n' "$1" "$(echo $2)" "$(echo $3)"
    fi
}

# The numbers of one enum of a header of the failure floor (failure.h unless given), sorted.
enum_values() {
    sed -n "/^enum class $1 /,/^};/p" "$source_dir/src/failure/${2:-failure.h}" |
        sed -n 's/^ *[A-Za-z]* = \([0-9]*\),$/\1/p' | sort -n
}
# The first column of the rows of the manual's table that follows the heading row.
manual_table() {
    sed -n "/^$1\t/,/^\.TE/p" "$source_dir/man/touchlog.1" | sed -n 's/^\([0-9][0-9]*\)\t.*/\1/p' | sort -n
}

# "number words" for each row of the code's table of meanings, and of the manual's table.
code_meanings() {
    awk '/^enum class FailureNumber /, /^};/ { if (match($0, /[A-Za-z]+ = [0-9]+/)) {
            split(substr($0, RSTART, RLENGTH), part, " = "); value[part[1]] = part[2] } }
        /FAILURE_MEANINGS/, /^}};/ { if (match($0, /FailureNumber::[A-Za-z]+, "[^"]*"/)) {
            row = substr($0, RSTART + 15, RLENGTH - 16); split(row, part, ", \"");
            print value[part[1]], part[2] } }' "$source_dir/src/failure/failure.h" | sort -n
}
manual_meanings() {
    sed -n "/^Number\t/,/^\.TE/p" "$source_dir/man/touchlog.1" | sed -n 's/^\([0-9][0-9]*\)\t/\1 /p' |
        sort -n
}

compare "failure numbers in the manual" "$(enum_values FailureNumber)" "$(manual_table Number)"
compare "meanings in the manual" "$(code_meanings)" "$(manual_meanings)"
compare "meanings in the README" "$(code_meanings)" \
    "$(sed -n 's/^| \([0-9][0-9]*\) | \([^|]*[^ |]\) |.*/\1 \2/p' "$source_dir/README.md" | sort -n)"
compare "locations in the manual" "$(enum_values Location locations.h)" "$(manual_table Location)"

# "number words" for each location, from the code's table of locations (a row may take two
# lines) and from the manual's.
code_steps() {
    awk '/^enum class Location /, /^};/ { if (match($0, /[A-Za-z]+ = [0-9]+/)) {
            split(substr($0, RSTART, RLENGTH), part, " = "); value[part[1]] = part[2] } }
        /^constexpr auto LOCATIONS/, /^}\);/ { row = row $0
            if (match(row, /Location::[A-Za-z]+,[^"]*"[^"]*"/)) {
                found = substr(row, RSTART + 10, RLENGTH - 11); split(found, part, ",")
                print value[part[1]], substr(found, index(found, "\"") + 1); row = "" }
            else if (row ~ /},$/) row = "" }' "$source_dir/src/failure/locations.h" | sort -n
}
manual_steps() {
    sed -n "/^Location\t/,/^\.TE/p" "$source_dir/man/touchlog.1" |
        sed -n 's/^\([0-9][0-9]*\)\t/\1 /p' | sed 's/\\e/\\/g' | sort -n
}
# The version that the manual's header names is the project's, as --version prints it.
compare "the manual's version" \
    "touchlog $(sed -n 's/^project(touchlog VERSION \([^ ]*\) .*/\1/p' "$source_dir/CMakeLists.txt")" \
    "$(sed -n 's/^\.TH [^"]*"[^"]*" "\([^"]*\)".*/\1/p' "$source_dir/man/touchlog.1")"

compare "location steps in the manual" "$(code_steps)" "$(manual_steps)"

# The causes that a detail line can name, in the code's words and the manual's table of them.
code_causes() {
    sed -n '/^constexpr auto CAUSE_WORDS/,/^});/p' "$source_dir/src/failure/failure.h" |
        sed -n 's/^ *{Cause::[A-Za-z]*, "\(.*\)"},$/\1/p' | sort
}
manual_causes() {
    sed -n "/^Cause$/,/^\.TE/p" "$source_dir/man/touchlog.1" | sed -n '3,$p' | grep -v '^\.TE' |
        cut -f 1 | sort
}
compare "causes in the manual" "$(code_causes)" "$(manual_causes)"
compare "failure numbers in the README" "$(enum_values FailureNumber)" \
    "$(sed -n 's/^| \([0-9][0-9]*\) |.*/\1/p' "$source_dir/README.md" | sort -n)"

# Every section that the manual sends the reader to, "(see" with the name on the next line, is
# one of its headings.
manual_headings() {
    sed -n 's/^\.S[HS] "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$source_dir/man/touchlog.1" | sort -u
}
manual_references() {
    grep -A1 '(see$' "$source_dir/man/touchlog.1" |
        sed -n -e 's/^\.BR\{0,1\} "\([^"]*\)".*/\1/p' -e 's/^\.BR\{0,1\} \([^ "]*\).*/\1/p' | sort -u
}
compare "sections that the manual refers to" "$(manual_references)" \
    "$(comm -12 <(manual_references) <(manual_headings))"

if command -v man >/dev/null; then
    compare "warnings of man" "$(man --warnings -l "$source_dir/man/touchlog.1" 2>&1 >/dev/null)" ""
else
    echo "SKIPPED the formatting check: man is not installed"
fi

printf '%s passed, %s failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
