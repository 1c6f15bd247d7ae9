#!/usr/bin/env bash
# DOS drives as the board sees them. With TOUCHLOG_DRIVES, a name with a drive is walked from that
# drive's folder and a name from a drive's root (\FILES\X) from the current drive's; without it,
# drives are links in the current folder, and a name from a drive's root goes through the one
# that the log was named by. No name from a drive's root ever starts at the host's root.
source "$(dirname "$0")/lib.sh"
SKIPPED=77

if [ "$TARGET" != posix ]; then
    say_skipped "SKIPPED: on Windows the drives are the system's own, and TOUCHLOG_DRIVES is not read"
    exit $SKIPPED
fi

# A board as DOSBox mounts it: BBS is drive C:, the board runs in C:\OPUS and logs there; CD is
# another drive.
make_board() {
    put BBS/FILES/A.ZIP a
    put BBS/FILES/B.ZIP b
    put BBS/FILES/D.ZIP d
    put BBS/OPUS/FILES/C.ZIP c
    put CD/E.ZIP e
    put out/X.TXT x
}

# Every name, and every file's bytes and date, but the temporary log's, which a failed run
# leaves behind, and the date of its folder.
all_but_the_copy() {
    find . -mindepth 1 ! -name 'OPUS.$$$' \( -type d -printf '%p\n' -o -printf '%p %s %T@\n' \) | sort
}

# name | TOUCHLOG_DRIVES | the folder run from | the log's name | the record's name | the file
# re-dated, or the failure number and location. The log is BBS/OPUS/OPUS.LOG.
while IFS='|' read -r name drives from log upload outcome; do
    new_case "drives: $name"
    make_board
    eval "drives=\"${drives#-}\" log=\"$log\" upload=\"$upload\""
    [ "$name" == "without a map, through the log's drive link" ] && ln -s .. BBS/OPUS/c:
    put_lines BBS/OPUS/OPUS.LOG "$(record "$upload")"
    cp BBS/OPUS/OPUS.LOG "$OUTPUT/old.log"
    BEFORE=$(all_but_the_copy)
    cd "$from"
    WRAP=(env "TOUCHLOG_DRIVES=$drives")
    run_touchlog "$log"
    WRAP=()
    cd "$DIR"
    if [ -e "$outcome" ]; then
        check_success
        check_lines BBS/OPUS/OPUS.LOG "$(handled "$upload")"
        check_redated "$outcome"
    else
        check_failure ${outcome% *} ${outcome#* }
        # Nothing made or changed but the temporary log, which a failed run leaves behind.
        check "the folder" "$(all_but_the_copy)" "$BEFORE"
    fi
done <<'ROWS'
a drive and its root|C=$DIR/BBS|BBS/OPUS|C:\OPUS\OPUS.LOG|C:\FILES\A.ZIP|BBS/FILES/A.ZIP
the root of the log's drive|C=$DIR/BBS|BBS/OPUS|C:\OPUS\OPUS.LOG|\FILES\B.ZIP|BBS/FILES/B.ZIP
relative, from the current folder|C=$DIR/BBS|BBS/OPUS|C:\OPUS\OPUS.LOG|FILES\C.ZIP|BBS/OPUS/FILES/C.ZIP
a drive without a backslash, in small letters|C=$DIR/BBS|BBS/OPUS|C:\OPUS\OPUS.LOG|c:files\d.zip|BBS/FILES/D.ZIP
the drive that holds the current folder|c=$DIR/BBS/|BBS/OPUS|OPUS.LOG|\FILES\B.ZIP|BBS/FILES/B.ZIP
the innermost drive that holds it|C=$DIR/BBS;D=$DIR/BBS/OPUS|BBS/OPUS|OPUS.LOG|\FILES\C.ZIP|BBS/OPUS/FILES/C.ZIP
another drive of the map|C=$DIR/BBS;;D=$DIR/CD|BBS/OPUS|C:\OPUS\OPUS.LOG|D:\E.ZIP|CD/E.ZIP
the log's name with a drive, from elsewhere|C=$DIR/BBS|CD|C:\OPUS\OPUS.LOG|\FILES\A.ZIP|BBS/FILES/A.ZIP
a host path stays the host's|C=$DIR/CD|BBS/OPUS|$DIR/BBS/OPUS/OPUS.LOG|$DIR/BBS/FILES/A.ZIP|BBS/FILES/A.ZIP
without a map, through the log's drive link|-|BBS/OPUS|C:\OPUS\OPUS.LOG|\FILES\B.ZIP|BBS/FILES/B.ZIP
a drive that the map lacks|C=$DIR/BBS|BBS/OPUS|C:\OPUS\OPUS.LOG|Q:\X.ZIP|53 12
the log on a drive that the map lacks|C=$DIR/BBS|BBS/OPUS|Q:\OPUS\OPUS.LOG|X.ZIP|53 3
a mapped folder that is missing|C=$DIR/BBS;D=$DIR/NOPE|BBS/OPUS|OPUS.LOG|D:\X.ZIP|76 12
above the drive's root|C=$DIR/BBS|BBS/OPUS|C:\OPUS\OPUS.LOG|C:\..\X.ZIP|76 12
above the current drive's root|C=$DIR/BBS|BBS/OPUS|OPUS.LOG|\..\BBS\X.ZIP|76 12
without a map or a drive in the log's name|-|BBS/OPUS|OPUS.LOG|\FILES\B.ZIP|76 12
outside every drive of the map|C=$DIR/CD|BBS/OPUS|$DIR/BBS/OPUS/OPUS.LOG|\E.ZIP|76 12
a relative log, from a folder in no drive|C=$DIR/CD|BBS/OPUS|OPUS.LOG|X.ZIP|76 3
a relative name, from a folder in no drive|C=$DIR/CD|BBS/OPUS|$DIR/BBS/OPUS/OPUS.LOG|FILES\C.ZIP|76 12
relative, above the drive's root|C=$DIR/BBS|BBS/OPUS|C:\OPUS\OPUS.LOG|..\..\out\X.TXT|76 12
relative, above the drive's root, to be made|C=$DIR/BBS|BBS/OPUS|C:\OPUS\OPUS.LOG|..\..\X.ZIP|76 12
relative in the host's words, above the drive's root|C=$DIR/BBS|BBS/OPUS|C:\OPUS\OPUS.LOG|../../out/X.TXT|76 12
relative, above the root of the innermost drive|C=$DIR/BBS;E=$DIR/BBS/OPUS|BBS/OPUS|C:\OPUS\OPUS.LOG|..\FILES\A.ZIP|76 12
relative, up to the drive's root and down again|C=$DIR/BBS|BBS/OPUS|C:\OPUS\OPUS.LOG|..\FILES\A.ZIP|BBS/FILES/A.ZIP
a relative folder in the map|C=BBS|BBS/OPUS|OPUS.LOG|X.ZIP|64 35
a drive named twice|C=$DIR/BBS;c=$DIR/CD|BBS/OPUS|OPUS.LOG|X.ZIP|64 35
a drive that is no letter|CC=$DIR/BBS|BBS/OPUS|OPUS.LOG|X.ZIP|64 35
ROWS

new_case "drives: what the detail line says"
make_board
put_lines BBS/OPUS/OPUS.LOG "$(record 'Q:\X.ZIP')" "$(record '\FILES\B.ZIP')"
cd BBS/OPUS
WRAP=(env "TOUCHLOG_DRIVES=C=$DIR/BBS")
run_touchlog 'C:\OPUS\OPUS.LOG'
check_failure_detail 53 12 'touchlog: Q:\X.ZIP (line 1 of C:\OPUS\OPUS.LOG): file not found: a drive that TOUCHLOG_DRIVES lacks'
WRAP=()
# Without a map, a drive is a link of the current folder: the hint names both.
run_touchlog OPUS.LOG
check_failure_detail 76 12 'touchlog: Q:\X.ZIP (line 1 of OPUS.LOG): path not found: a drive that neither TOUCHLOG_DRIVES nor a drive link serves (Q:)'
run_touchlog 'C:\OPUS\OPUS.LOG'
check_failure_detail 76 3 'touchlog: C:\OPUS\OPUS.LOG: path not found: a drive that neither TOUCHLOG_DRIVES nor a drive link serves (C:)'
run_touchlog --dry-run OPUS.LOG
check "the dry run's lines" "$OUT" 'line 1: Q:\X.ZIP: 76 path not found: a drive that neither TOUCHLOG_DRIVES nor a drive link serves (Q:)
line 2: \FILES\B.ZIP: not reached
'
# A folder that is missing behind a drive that is there is no drive's fault.
ln -s ../FILES q:
run_touchlog OPUS.LOG
check_failure_detail 76 12 'touchlog: \FILES\B.ZIP (line 2 of OPUS.LOG): path not found: no current drive'
put_lines OPUS.LOG "$(record 'Q:\NOPE\X.ZIP')"
run_touchlog OPUS.LOG
check_failure_detail 76 12 'touchlog: Q:\NOPE\X.ZIP (line 1 of OPUS.LOG): path not found'
rm q:
put_lines OPUS.LOG "$(record '\FILES\B.ZIP')"
run_touchlog OPUS.LOG
check_failure_detail 76 12 'touchlog: \FILES\B.ZIP (line 1 of OPUS.LOG): path not found: no current drive'
WRAP=(env 'TOUCHLOG_DRIVES=C=/srv/bbs;C:=/x')
run_touchlog OPUS.LOG
check_failure_detail 64 35 'touchlog: bad file name (TOUCHLOG_DRIVES: C:=/x)'
WRAP=()

if [ "$(id -u)" -ne 0 ]; then
    say_skipped "SKIPPED the cases as root: they need root, to run on the files of a user they make up"
    finish
    exit
fi
CASE="drives as root"
make_user || { finish; exit; }
BOARD_USER=$MADE_UID
chmod 755 "$SCRATCH"

# The host's root would give a record all of root's files: \tmp\... would make a file in /tmp.
new_case "drives: root's log never reaches the host's root from a drive's root"
make_board
away=touchlog-drives-$$.ZIP
put_lines BBS/OPUS/OPUS.LOG "$(record "\\tmp\\$away")"
for drives in '' "C=$DIR/BBS"; do
    cd BBS/OPUS
    WRAP=(env "TOUCHLOG_DRIVES=$drives")
    run_touchlog OPUS.LOG
    WRAP=()
    cd "$DIR"
    check_failure 76 12
    check_absent "/tmp/$away"
    check_absent "BBS/tmp"
done

new_case "drives: root on a board user's board, with the map"
make_board
put_lines BBS/OPUS/OPUS.LOG "$(record 'C:\FILES\A.ZIP')" "$(record '\FILES\NEW.ZIP')" \
    "$(record 'FILES\C.ZIP')" "$(record 'c:files\d.zip')"
chown -R "$BOARD_USER:$MADE_GID" BBS
chmod 700 BBS
cd BBS/OPUS
WRAP=(env "TOUCHLOG_DRIVES=C=$DIR/BBS")
run_touchlog 'C:\OPUS\OPUS.LOG'
WRAP=()
cd "$DIR"
check_success
check_lines BBS/OPUS/OPUS.LOG "$(handled 'C:\FILES\A.ZIP')" "$(handled '\FILES\NEW.ZIP')" \
    "$(handled 'FILES\C.ZIP')" "$(handled 'c:files\d.zip')"
check_redated BBS/FILES/A.ZIP
check_redated BBS/OPUS/FILES/C.ZIP
check_redated BBS/FILES/D.ZIP
check "the made upload's owner" "$(stat -c %u BBS/FILES/NEW.ZIP)" "$BOARD_USER"
check "the log's owner" "$(stat -c %u:%g BBS/OPUS/OPUS.LOG)" "$BOARD_USER:$MADE_GID"

# Root's drive link in the board's folder is a step from the user's folder into root's: refused,
# and the detail line names the folder, the link and their owners.
new_case "drives: root on a board user's board, through root's drive link"
make_board
put_lines BBS/OPUS/OPUS.LOG "$(record 'C:\FILES\A.ZIP')"
chown -R "$BOARD_USER:$MADE_GID" BBS
ln -s "$DIR/BBS" BBS/OPUS/c:
cd BBS/OPUS
run_touchlog 'C:\OPUS\OPUS.LOG'
check_failure_detail 75 3 "touchlog: C:\\OPUS\\OPUS.LOG: path/file access error: another user's folder (the current folder, a folder of $MADE_USER, holds c: of root)"
rm c: && ln -s "$DIR/BBS" c: && chown -h "$BOARD_USER" c:
run_touchlog 'C:\OPUS\OPUS.LOG'
check_failure_detail 75 3 "touchlog: C:\\OPUS\\OPUS.LOG: path/file access error: another user's link (C:, a link of $MADE_USER, leads to / of root)"
cd "$DIR"

finish
