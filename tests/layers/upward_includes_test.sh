#!/usr/bin/env bash
# Each floor of the source sees only the floors below it: an include of a higher floor, or of
# another host, is not found with the floor's include folder, and one of a floor below is. Every
# header named here is one of the source's, so that a row cannot pass by naming nothing, and every
# host's floor is tried, whichever host the build is for.
# Usage: upward_includes_test.sh COMPILER FLOORS_DIR SOURCE_DIR
compiler=$1
floors=$2
source_dir=$3
passed=0
failed=0
fail() { failed=$((failed + 1)) && echo "FAIL $1"; }

# Whether the header is found from the floor's include folder: only the preprocessor runs, and
# only the missing header of the include itself counts, not what that header needs in its turn.
# GCC and clang word it differently.
found() {
    local output
    output=$(printf '#include "%s"\n' "$2" | "$compiler" -std=c++20 -E -x c++ -I"$floors/$1" - 2>&1 >/dev/null)
    ! grep -qE "$2(: No such file|' file not found)" <<<"$output"
}

# floor | headers that it must not find | headers that it must find
while IFS='|' read -r floor refused seen; do
    if [ ! -d "$floors/$floor" ]; then
        fail "the $floor floor has no include folder in $floors"
        continue
    fi
    for header in $refused $seen; do
        [ -f "$source_dir/src/$header" ] || fail "the row of the $floor floor names $header, which src lacks"
    done
    for header in $refused; do
        if found "$floor" "$header"; then
            fail "the $floor floor finds $header, of a floor above or beside it"
        else passed=$((passed + 1)); fi
    done
    for header in $seen; do
        if found "$floor" "$header"; then passed=$((passed + 1)); else
            fail "the $floor floor does not find $header, of a floor below it"
        fi
    done
done <<'ROWS'
failure|host/file_system.h log/log_lines.h driver/run.h host/posix/path_walk.h|failure/failure.h failure/locations.h
host|log/log_lines.h driver/run.h host/posix/path_walk.h host/windows/windows_names.h|host/file_system.h host/screen_console.h failure/failure.h
log|driver/run.h host/posix/path_walk.h host/windows/windows_names.h host/dos/dos_calls.h runtime/dos/dos_start.h|host/file_system.h failure/failure.h log/upload_records.h redate/redate.h
driver|host/posix/posix_file_system.h host/windows/windows_file_system.h|log/log_lines.h host/console.h driver/run.h
posix|log/log_lines.h driver/run.h redate/redate.h host/windows/windows_names.h host/dos/dos_calls.h runtime/dos/dos_start.h|host/file_system.h host/posix/path_walk.h
windows|log/log_lines.h driver/run.h host/posix/path_walk.h|host/file_system.h host/windows/windows_names.h
dos|log/log_lines.h driver/run.h host/posix/path_walk.h host/windows/windows_names.h|host/file_system.h host/dos/dos_calls.h runtime/dos/dos_start.h
runtime|failure/failure.h host/file_system.h host/dos/dos_calls.h log/log_lines.h|runtime/dos/dos_start.h runtime/dos/exceptions.h
program|log/log_lines.h host/posix/path_walk.h host/windows/windows_file_system.h host/dos/dos_calls.h runtime/dos/dos_start.h|driver/run.h host/host.h
ROWS

printf '%s passed, %s failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
