# Helpers for tests that run the real touchlog binary on real files, one scratch folder a case.
# A test script sources this with the binary's path as its first argument, then calls its cases
# and ends with `finish`.
set -u

TOUCHLOG=$(realpath "$1")
# No dot in its name: a log named by its full path has its temporary log named up to the path's
# first dot, which would otherwise be the scratch folder's, beside it in /tmp.
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/touchlog-XXXXXXXX")
MADE_USERS=()
# What the script ends with, whichever way it ends: its own cleanups first (at_exit), then the
# scratch folder and the users that it made. No script sets a trap of its own, which would
# replace this one and leave them behind.
AT_EXIT=()
at_exit() { AT_EXIT+=("$1"); }
end_script() {
    cd / || true
    local command
    for command in "${AT_EXIT[@]}"; do eval "$command"; done
    rm -rf "$SCRATCH"
    for user in "${MADE_USERS[@]}"; do userdel "$user"; done
}
trap end_script EXIT
PASSED=0
FAILED=0
CASES=0
CASE=""
RECORD_PREFIX="= 12 Dec 10:00:00 "  # columns 1 to 18 of a log line
# The same tests run against the Windows build under Wine, with TOUCHLOG_TARGET=windows.
TARGET=${TOUCHLOG_TARGET:-posix}
STREAM_NEWLINE=$'\n'
RUN_TIMEOUT=10
if [ "$TARGET" == windows ]; then
    STREAM_NEWLINE=$'\r\n'  # what a Windows program ends its lines with
    RUN_TIMEOUT=60            # Wine's own start-up
fi
PAST="2001-02-03 04:05:06"

# Starts a case in a fresh, empty folder and makes it the current folder.
new_case() {
    CASE=$1
    CASES=$((CASES + 1))
    DIR=$SCRATCH/case$CASES
    OUTPUT=$SCRATCH/output$CASES
    mkdir -p "$DIR" "$OUTPUT"
    cd "$DIR" || exit 1
}

# Writes a file from a printf format, in the past.
put() {
    mkdir -p "$(dirname "$1")"
    printf "$2" >"$1"
    touch -d "$PAST" "$1"
}

# Writes a log of the given lines, each ended by CR LF, taken as they stand.
put_lines() {
    local file=$1
    shift
    printf '%s\r\n' "$@" >"$file"
}

# The file holds exactly the given lines, each ended by CR LF.
check_lines() {
    local file=$1
    shift
    if cmp -s "$file" <(printf '%s\r\n' "$@"); then pass; else fail "$file holds $(od -An -c "$file" | tr -s ' ' | head -c 300)"; fi
}

# An upload record naming the file.
record() { printf '%sOPUS UL-  %s' "$RECORD_PREFIX" "$1"; }
handled() { printf '%sOPUs UL-  %s' "$RECORD_PREFIX" "$1"; }

# Runs the program with the arguments, away from any terminal, so the console is standard error,
# and under the command in the WRAP array if there is one (a limit, another user).
# Sets STATUS, OUT and ERR, and the time the run started in STARTED.
WRAP=()
run_program() {
    STARTED=$(date +%s)
    # The outer redirection keeps the shell's own word about a killed run off the test's output.
    {
        setsid -w timeout "$RUN_TIMEOUT" "${WRAP[@]}" "$@" >"$OUTPUT/stdout" 2>"$OUTPUT/stderr" </dev/null
        STATUS=$?
    } 2>/dev/null
    # The x keeps the trailing line ends that $( ) would strip.
    OUT=$(cat "$OUTPUT/stdout" && echo x) && OUT=${OUT%x}
    ERR=$(cat "$OUTPUT/stderr" && echo x) && ERR=${ERR%x}
}
run_touchlog() { run_program "$TOUCHLOG" "$@"; }

# A command prefix that closes every descriptor but 0, 1 and 2 before it runs the rest, so that
# a descriptor limit means the same under any test runner.
WITH_STANDARD_FDS_ONLY=(bash -c 'for fd in $(ls /proc/$$/fd); do [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done; exec "$@"' with-standard-fds-only)

# True where the case can hold; on Windows it says why not. A case that has no meaning on a
# target is not one skipped there.
posix_only() {
    if [ "$TARGET" == windows ]; then
        printf 'NOT ON Windows %s: %s\n' "$CASE" "$1"
        return 1
    fi
}

# True where a table row holds on this target (its list of targets names it); otherwise says so,
# and the row is left out.
holds_on() {
    [[ " $1 " == *" $TARGET "* ]] && return 0
    printf 'NOT ON %s %s: %s only\n' "$TARGET" "$CASE" "$1"
    return 1
}

# A table of logs on standard input, a row each: name | the log | the log after the run. Each row
# is a case of its own, named with the prefix, whose run must end well and leave that log.
check_log_rows() {
    local prefix=$1 name log expected
    while IFS='|' read -r name log expected; do
        new_case "$prefix$name"
        put OPUS.LOG "$log"
        run_touchlog OPUS.LOG
        check_success
        check_file OPUS.LOG "$expected"
        check_absent OPUS.\$\$\$
    done
}

# For a script whose runs strace traces: the leak checker of a sanitized build stops a traced
# program itself, as it needs ptrace, so it is left out of every run of the script.
allow_tracing() {
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
}

# A case that cannot run here says why, and is counted: a script with a skipped case reports it
# to CTest as skipped (finish), never as passed.
SKIPPED_CASES=0
say_skipped() {
    SKIPPED_CASES=$((SKIPPED_CASES + 1))
    echo "$@"
}
say_skippedf() {
    SKIPPED_CASES=$((SKIPPED_CASES + 1))
    # shellcheck disable=SC2059 # the format is the caller's
    printf "$@"
}

pass() { PASSED=$((PASSED + 1)); }
fail() {
    FAILED=$((FAILED + 1))
    printf 'FAIL %s: %s\n' "$CASE" "$1"
}

check() {
    if [ "$2" == "$3" ]; then pass; else fail "$1: expected [$3], got [$2]"; fi
}

# The outcome of the last run: success, or the failure number and location that the failure line
# on standard error shows, which is also the exit status. Standard output stays empty.
check_success() {
    check "exit status" "$STATUS" 0
    check "console" "$ERR" ""
    check "standard output" "$OUT" ""
}
# A run that ended well and said on standard output what it did, one line each (--verbose).
check_success_saying() {
    check "exit status" "$STATUS" 0
    check "console" "$ERR" ""
    check "standard output" "$(tr -d '\r' <<<"$OUT")" "$(printf '%s\n' "$@")"
}
check_failure() {
    check "exit status" "$STATUS" "$1"
    check_console "$1" "$2"
    check "standard output" "$OUT" ""
}
# The same, with the whole of the detail line, such as
# 'touchlog: FILES\NOPE\B.ZIP (line 3 of OPUS.LOG): path not found'.
check_failure_detail() {
    check_failure "$1" "$2"
    check "console" "$ERR" "$(failure_line "$1" "$2")$STREAM_NEWLINE$3$STREAM_NEWLINE"
}

# The console after a failure: the failure line exactly, then one line that begins with
# "touchlog: " and ends with what the manual's table says the number means, or with that, ": "
# and one of the causes that the manual lists, and what names it in parentheses.
check_console() {
    local first meaning detail cause
    first="$(failure_line "$1" "$2")$STREAM_NEWLINE"
    meaning=$(meaning_of "$1")
    if [[ "$ERR" == "$first"* ]]; then pass; else fail "console: [$ERR] does not begin with [$first]"; fi
    detail=${ERR#"$first"}
    detail=${detail%"$STREAM_NEWLINE"}
    if [[ "$detail" == *[$'\n\r']* ]] || [[ "$detail" != "touchlog: "* ]]; then
        fail "console: [$detail] after the failure line is not one line that begins with touchlog:"
        return
    fi
    detail=${detail% (*)}
    if [[ "$detail" == *"$meaning" ]]; then
        pass
    elif [[ "$detail" == *"$meaning: "* ]] && cause=${detail##*"$meaning: "} &&
        [ -n "$cause" ] && cause_of "$cause"; then
        pass
    else
        fail "console: [$detail] does not end in [$meaning], or in it and a cause of the manual"
    fi
}

# Whether the words are one of the causes that the manual lists.
cause_of() {
    sed -n "/^Cause$/,/^\.TE/p" "$MANUAL" | grep -qxF -- "$1"
}

# The meaning of a failure number, from the manual's table of numbers.
SOURCE_DIR=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../..
MANUAL=$SOURCE_DIR/man/touchlog.1
meaning_of() {
    sed -n "/^Number\t/,/^\.TE/p" "$MANUAL" | awk -F '\t' -v number="$1" '$1 == number { print $2 }'
}

# The file's bytes against a printf format.
check_file() {
    if [ ! -f "$1" ]; then
        fail "$1 is missing"
    elif cmp -s "$1" <(printf "$2"); then
        pass
    else
        fail "$1 holds $(od -An -c "$1" | tr -s ' ' | head -c 300)"
    fi
}

check_absent() {
    if [ -e "$1" ] || [ -L "$1" ]; then fail "$1 should not exist"; else pass; fi
}

# Dated by the last run, or still in the past.
# Runs the command once the run's copy OPUS.$$$ holds as many bytes as the log OPUS.LOG (as the
# marked copy does), for a run held at its swap: a fixed wait would let a loaded machine run the
# command before the copy is made. Gives up waiting after ten seconds.
once_copied() {
    local size
    size=$(stat -c %s OPUS.LOG)
    for _ in $(seq 1 1000); do
        [ "$(stat -c %s 'OPUS.$$$' 2>/dev/null || echo 0)" -eq "$size" ] && break
        sleep 0.01
    done
    eval "$1"
}
check_redated() {
    if [ "$(stat -c %Y "$1")" -ge "$STARTED" ]; then pass; else fail "$1 was not re-dated"; fi
}
check_not_redated() {
    if [ "$(stat -c %Y "$1")" -lt "$STARTED" ]; then pass; else fail "$1 was re-dated"; fi
}

# Names, kinds, sizes, permissions, dates and contents of everything under the current folder.
snapshot() {
    find . -mindepth 1 -printf '%p %y %s %m %T@\n' | sort
    find . -type f -exec sha1sum {} + | sort
}
take_snapshot() { BEFORE=$(snapshot); }
check_unchanged() { check "the folder" "$(snapshot)" "$BEFORE"; }

failure_line() { printf 'Error %s  at pgm-ctr: %s ' "$1" "$2"; }

# Makes a user and its own group, as a sysop makes them with useradd, and removes them when the
# test ends: MADE_USER is the name, MADE_UID and MADE_GID the numbers. Root's nightly run acts
# only as a user that the user database knows, in a group of that user's. Needs root; false, with
# the reason said, where no user can be made.
make_user() {
    MADE_USER=tl$$u${#MADE_USERS[@]}
    if ! useradd --system --user-group --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin "$MADE_USER" 2>"$SCRATCH/useradd.out"; then
        say_skippedf 'SKIPPED %s: no user can be made: %s\n' "$CASE" "$(head -c 200 "$SCRATCH/useradd.out")"
        return 1
    fi
    MADE_USERS+=("$MADE_USER")
    MADE_UID=$(id -u "$MADE_USER")
    MADE_GID=$(id -g "$MADE_USER")
}

# The nightly service as systemd starts it for the instance of the log's path: its command line
# from the unit, with % and $ as systemd reads them, run from the root folder with only the
# capabilities that the unit leaves and no new privileges, and the Environment= lines of a
# drop-in if one is given as the second argument. Needs root, who may narrow its capabilities
# (can_run_service).
SERVICE_UNIT=$SOURCE_DIR/packaging/touchlog@.service.in
service_setting() { sed -n "s/^$1=//p" "$SERVICE_UNIT"; }
can_run_service() { [ "$(id -u)" -eq 0 ] && setpriv --bounding-set -all true 2>/dev/null; }
run_service() {
    local command bounding
    # CAP_SETUID CAP_CHOWN as setpriv names them: -all,+setuid,+chown
    bounding=-all$(service_setting CapabilityBoundingSet | tr ' ' '\n' | sed -n 's/^CAP_\(.*\)/,+\L\1/p' | tr -d '\n')
    command=$(service_setting ExecStart)
    command=${command//@TOUCHLOG_PATH@/$(printf '%q' "$TOUCHLOG")}
    command=${command//%f/$(printf '%q' "$1")}
    command=${command//\$\$/\$}
    command=${command//%%/%}
    [ "$(service_setting NoNewPrivileges)" == yes ] && bounding="$bounding --no-new-privs"
    local environment=()
    [ -n "${2:-}" ] && mapfile -t environment < <(sed -n 's/^Environment=//p' "$2")
    eval "WRAP=(setpriv --bounding-set $bounding --reset-env env \"\${environment[@]}\" $command)"
    local here=$PWD
    cd / && run_program
    cd "$here" && WRAP=()
}

# The script's status: failed where a check failed; where none did but a case was skipped, the
# status that TOUCHLOG_SKIP_STATUS names (CTest's, which then shows the script as skipped, with
# its output saying what ran and what did not); passed otherwise.
finish() {
    printf '%s passed, %s failed, %s cases skipped\n' "$PASSED" "$FAILED" "$SKIPPED_CASES"
    [ "$FAILED" -eq 0 ] || return 1
    if [ "$SKIPPED_CASES" -gt 0 ] && [ -n "${TOUCHLOG_SKIP_STATUS:-}" ]; then
        return "$TOUCHLOG_SKIP_STATUS"
    fi
}

# Whether the kernel grants leases on files in the scratch folder, which a local file system does
# for the files' owner: then touchlog can watch the log for writers.
leases_work() {
    [ "$(cat /proc/sys/fs/leases-enable 2>/dev/null)" == 1 ] || return 1
    case $(stat -f -c %T "$SCRATCH") in
        ext2/ext3 | tmpfs | xfs | btrfs) return 0 ;;
        *) return 1 ;;
    esac
}

# Builds tests/e2e/start_with.c, which starts a command in a state that a parent may leave it in
# (a signal blocked or ignored, capabilities kept across a change of user), and sets START_WITH
# to it. False, with the reason said, where no C compiler is there.
START_WITH_SOURCE=$(realpath "$(dirname "${BASH_SOURCE[0]}")/start_with.c")
build_start_with() {
    START_WITH=$SCRATCH/start_with
    [ -x "$START_WITH" ] && return 0
    if ! cc -O2 -Wall -o "$START_WITH" "$START_WITH_SOURCE" 2>"$SCRATCH/cc.out"; then
        say_skippedf 'SKIPPED %s: tests/e2e/start_with.c cannot be built: %s\n' "$CASE" "$(head -c 200 "$SCRATCH/cc.out")"
        return 1
    fi
}
