#!/usr/bin/env bash
# The nightly service of an installation as systemd starts it: the unit taken unchanged from what
# was installed, its command line run from / with only the unit's capabilities and no new
# privileges, on the board of a board user that the test makes. The package's unit must start the
# program that the package installs, and the unit of cmake --install the program of its prefix.
# Usage: tests/package/service_test.sh PACKAGE.deb BUILD_FOLDER
# (the package installed into this machine, as dpkg -i does; BUILD_FOLDER the one it was built in)
deb=$(realpath "$1")
build=$(realpath "$2")
source "$(dirname "$0")/../e2e/lib.sh" "$deb"
SKIPPED=77
umask 022

if ! can_run_service || ! command -v useradd >/dev/null; then
    say_skipped "SKIPPED: needs root, who may make a board user (useradd) and narrow its capabilities (setpriv)"
    exit $SKIPPED
fi
CASE=setup
make_user || exit $SKIPPED
BOARD_USER=$MADE_USER
chmod 755 "$SCRATCH"

# The program that a unit's command line starts: the word after its exec.
started_program() { sed -n 's/^ExecStart=.* exec \([^ ]*\) .*/\1/p' "$1"; }

# A night's run by the unit on a board of the board user's, in a folder that only that user may
# enter: the uploads are re-dated, a missing one is made by the board's user, and the new log keeps
# the log's owner and mode.
check_nightly_run() {
    local board=$DIR/srv/bbs
    put "$board/FILES/GAME.ZIP" 'game'
    put "$board/FILES/readme.txt" 'news'
    put_lines "$board/OPUS.LOG" 'the log' "$(record 'FILES\GAME.ZIP')" "$(record 'FILES\README.TXT')" \
        "$(record 'FILES\NEW.ZIP')"
    chown -R "$BOARD_USER:" "$board"
    chmod 700 "$board"
    chmod 640 "$board/OPUS.LOG"
    SERVICE_UNIT=$1
    run_service "$board/OPUS.LOG"
    check_success_saying 'line 2: FILES\GAME.ZIP: re-date' 'line 3: FILES\README.TXT: re-date' \
        'line 4: FILES\NEW.ZIP: create empty'
    check_lines "$board/OPUS.LOG" 'the log' "$(handled 'FILES\GAME.ZIP')" "$(handled 'FILES\README.TXT')" \
        "$(handled 'FILES\NEW.ZIP')"
    check "the new log's owner and mode" "$(stat -c '%U:%G %a' "$board/OPUS.LOG")" "$BOARD_USER:$BOARD_USER 640"
    check_redated "$board/FILES/GAME.ZIP"
    check_redated "$board/FILES/readme.txt"
    check "the missing upload" "$(stat -c '%U %s' "$board/FILES/NEW.ZIP" 2>&1)" "$BOARD_USER 0"
}

new_case "the package's unit starts the program that the package installs"
PACKAGE_ROOT=$DIR/package
dpkg-deb -x "$deb" "$PACKAGE_ROOT"
UNIT=$PACKAGE_ROOT/usr/lib/systemd/system/touchlog@.service
PROGRAM=$(started_program "$UNIT")
if [ -f "$PACKAGE_ROOT$PROGRAM" ] && [ -x "$PACKAGE_ROOT$PROGRAM" ]; then
    pass
else
    fail "the unit starts [$PROGRAM], which the package does not install: $(dpkg-deb -c "$deb" | grep -o '\./usr/bin/.*' | tr '\n' ' ')"
fi

new_case "the package's unit, as systemd runs it, on a board user's board"
if [ -e "$PROGRAM" ] && ! cmp -s "$PROGRAM" "$PACKAGE_ROOT$PROGRAM"; then
    fail "$PROGRAM is not the program of $deb: install the package first (dpkg -i)"
else
    check_nightly_run "$UNIT"
fi

new_case "cmake --install: the unit starts the program of the prefix that it installs into"
cmake --install "$build" --prefix "$DIR/prefix" >"$OUTPUT/install.txt" || fail "cmake --install: $(cat "$OUTPUT/install.txt")"
UNIT=$DIR/prefix/lib/systemd/system/touchlog@.service
check "the program that the unit starts" "$(started_program "$UNIT")" "$DIR/prefix/bin/touchlog"
check_nightly_run "$UNIT"

new_case "cmake --install into a staging folder: the unit starts the program where it is installed"
DESTDIR=$DIR/stage cmake --install "$build" --prefix /opt/touchlog >"$OUTPUT/install.txt" ||
    fail "cmake --install: $(cat "$OUTPUT/install.txt")"
check "the program that the unit starts" \
    "$(started_program stage/opt/touchlog/lib/systemd/system/touchlog@.service)" /opt/touchlog/bin/touchlog
[ -x stage/opt/touchlog/bin/touchlog ] && pass || fail "stage/opt/touchlog/bin/touchlog is not installed"

finish
