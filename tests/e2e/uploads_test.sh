#!/usr/bin/env bash
# Upload records are marked and their files re-dated, byte for byte unchanged.
source "$(dirname "$0")/lib.sh"

new_case "records are marked, their files re-dated, other lines left alone"
put files/GAME.ZIP 'PK\x03\x04 rest of the archive'
put files/ZERO.BIN '\x00\x01'
put files/EOF.BIN '\x1a\x1a'
put files/ONE.BIN 'z'
put files/EMPTY.BIN ''
put files/OLD.ZIP 'old'
{
    printf 'Opus log started\r\n'
    printf '%s\r\n' "$(record files/GAME.ZIP)" "$(record files/ZERO.BIN)" "$(record files/EOF.BIN)"
    printf '%s\r\n' "$(record files/ONE.BIN)" "$(record files/EMPTY.BIN)"
    printf '%s\r\n' "$(handled files/OLD.ZIP)"
    printf '%sopus ul-  files/OLD.ZIP\r\n' "$RECORD_PREFIX"
    printf ' %sOPUS UL-  files/OLD.ZIP\r\n' "$RECORD_PREFIX"
} >OPUS.LOG
run_touchlog OPUS.LOG
check_success
check_lines OPUS.LOG 'Opus log started' "$(handled files/GAME.ZIP)" "$(handled files/ZERO.BIN)" \
    "$(handled files/EOF.BIN)" "$(handled files/ONE.BIN)" "$(handled files/EMPTY.BIN)" \
    "$(handled files/OLD.ZIP)" "${RECORD_PREFIX}opus ul-  files/OLD.ZIP" \
    " ${RECORD_PREFIX}OPUS UL-  files/OLD.ZIP"
check_file files/GAME.ZIP 'PK\x03\x04 rest of the archive'
check_file files/ZERO.BIN '\x00\x01'
check_file files/EOF.BIN '\x1a\x1a'
check_file files/ONE.BIN 'z'
check_file files/EMPTY.BIN ''
for f in GAME.ZIP ZERO.BIN EOF.BIN ONE.BIN EMPTY.BIN; do check_redated files/$f; done
check_not_redated files/OLD.ZIP

new_case "a missing upload is created empty and the run goes on"
put OPUS.LOG "$(record NEW.ZIP)\r\n$(record LATER.ZIP)\r\n"
put LATER.ZIP 'later'
run_touchlog OPUS.LOG
check_success
check_file NEW.ZIP ''
posix_only "no permission bits" &&
    check "mode of the new file" "$(stat -c %a NEW.ZIP)" "$(printf '%o' $((0666 & ~$(umask))))"
check_redated LATER.ZIP
check_file OPUS.LOG "$(handled NEW.ZIP)\r\n$(handled LATER.ZIP)\r\n"

new_case "DOS names find their files: backslashes, a drive folder, any case"
if posix_only "C: is a drive there, not a folder of the board"; then
put c:/bbs/files/Game.Zip 'game'
put c:/bbs/files/notes.txt 'notes'
put_lines OPUS.LOG "$(record 'C:\BBS\FILES\GAME.ZIP')" "$(record 'c:\bbs\files\NOTES.TXT')" \
    "$(record 'C:\BBS\FILES\NEW.ARC')"
run_touchlog 'opus.log'
check_success
check_redated c:/bbs/files/Game.Zip
check_redated c:/bbs/files/notes.txt
check_file c:/bbs/files/NEW.ARC ''
check "files" "$(ls c:/bbs/files | tr '\n' ' ')" "Game.Zip NEW.ARC notes.txt "
check_lines OPUS.LOG "$(handled 'C:\BBS\FILES\GAME.ZIP')" "$(handled 'c:\bbs\files\NOTES.TXT')" \
    "$(handled 'C:\BBS\FILES\NEW.ARC')"
fi

# name | the files of the board | the records' names, split by ';' | the one file re-dated |
# every file afterwards. Each file holds its own name.
while IFS='|' read -r name files records redated listing; do
    new_case "DOS names: $name"
    posix_only "names that differ only in case are one name" || continue
    for file in $files; do put "$file" "$file"; done
    IFS=';' read -r -a names <<<"$records"
    lines=()
    for upload in "${names[@]}"; do lines+=("$(record "$upload")"); done
    put_lines OPUS.LOG "${lines[@]}"
    run_touchlog OPUS.LOG
    check_success
    check_redated "$redated"
    for file in $files; do
        [ "$file" == "$redated" ] || check_not_redated "$file"
        check_file "$file" "$file"
    done
    check "files" "$(find . -type f ! -name OPUS.LOG | sort | tr '\n' ' ')" "$listing"
done <<'ROWS'
twins: the first in byte order|files/Game.zip files/game.ZIP|FILES\GAME.ZIP|files/Game.zip|./files/Game.zip ./files/game.ZIP 
the exact spelling first|READ.ME read.me Read.Me|read.me|read.me|./READ.ME ./Read.Me ./read.me 
a folder and its file in other case|c:/bbs/Files/game.zip|C:\BBS\FILES\GAME.ZIP|c:/bbs/Files/game.zip|./c:/bbs/Files/game.zip 
a new file found again in other case|files/old.zip|FILES\New.Zip;files\NEW.ZIP;Files\new.zip|files/New.Zip|./files/New.Zip ./files/old.zip 
a way through ..|files/game.zip sub/x|SUB\..\FILES\GAME.ZIP|files/game.zip|./files/game.zip ./sub/x 
ROWS

new_case "the whole rest of the line is the name"
put GAME.ZIP 'game'
put OPUS.LOG "$(record 'GAME.ZIP  by Joe')\r\n"
run_touchlog OPUS.LOG
check_success
check_not_redated GAME.ZIP
check_file 'GAME.ZIP  by Joe' ''

new_case "two records naming one file re-date it twice"
put TWICE.ZIP 'twice'
put OPUS.LOG "$(record TWICE.ZIP)\r\n$(record TWICE.ZIP)\r\n"
run_touchlog OPUS.LOG
check_success
check_redated TWICE.ZIP
check_file OPUS.LOG "$(handled TWICE.ZIP)\r\n$(handled TWICE.ZIP)\r\n"

new_case "a large upload costs one byte"
truncate -s 3G BIG.ISO
printf 'x' | dd of=BIG.ISO conv=notrunc status=none
touch -d "$PAST" BIG.ISO
put OPUS.LOG "$(record BIG.ISO)\r\n"
run_touchlog OPUS.LOG
check_success
check_redated BIG.ISO
check "size" "$(stat -c %s BIG.ISO)" "$((3 * 1024 * 1024 * 1024))"
check "blocks still sparse" "$(($(stat -c %b BIG.ISO) < 100))" 1

finish
