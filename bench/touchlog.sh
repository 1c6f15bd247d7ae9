#!/bin/sh
# touchlog's job as a sysop might write it with a POSIX shell, awk and touch: mark every new upload
# record of the log, give each upload the current date (creating a missing one empty), and put the
# marked copy, synced to the disk, in the log's place. It knows only CR LF lines and does no
# checks. Usage: sh touchlog.sh LOG
set -e
log=$1
copy=$log.new
awk -v copy="$copy" 'BEGIN { RS = "\r\n"; ORS = "\r\n" }
    substr($0, 19, 8) == "OPUS UL-" {
        $0 = substr($0, 1, 21) "s" substr($0, 23)
        printf "%s\n", substr($0, 29)
    }
    { print > copy }' "$log" | xargs -r touch --
sync "$copy"
mv -f "$copy" "$log"
