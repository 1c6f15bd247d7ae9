#!/usr/bin/env bash
# What the package holds against what its manual says: every path in the package's own places that
# the installed manual names is in the package, and the demo runs from where it is installed, with
# the program installed beside it, on a copy of its board.
# Usage: tests/package/contents_test.sh PACKAGE.deb
deb=$(realpath "$1")
source "$(dirname "$0")/../e2e/lib.sh" "$deb"
SKIPPED=77

if ! command -v man >/dev/null; then
    say_skipped "SKIPPED: man is not installed (apt-get install man-db)"
    exit $SKIPPED
fi

# The package's own places are /usr, /etc and /lib; /usr/local is an installation from source's.
# Other paths that the manual names are the sysop's (a board under /srv, a file for the failures)
# or the system's (/proc, /tmp, /bin of cron's PATH), which no package holds.
packaged_place() { grep -E '^/(usr|etc|lib)(/|$)' | grep -vE '^/usr/local(/|$)'; }

new_case "every path in the package's own places that the installed manual names is in the package"
dpkg-deb -x "$deb" package
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's#^\.##; s#/$##' >"$OUTPUT/files"
# A path is a word from a / on, up to a character that no path of the manual holds; a dot that
# ends a sentence is not part of it.
MANWIDTH=1000 man --nh --nj -l package/usr/share/man/man1/touchlog.1.gz 2>/dev/null |
    grep -oE '(^|[^A-Za-z0-9_.@+~-])/[A-Za-z0-9_.@+~/-]+' | sed -E 's#^[^/]##; s#[.]+$##' |
    packaged_place | sort -u >"$OUTPUT/named"
[ -s "$OUTPUT/named" ] && pass || fail "the installed manual names no path in the package's own places"
while read -r path; do
    grep -qxF "$path" "$OUTPUT/files" && pass ||
        fail "the manual names $path, which the package does not hold"
done <"$OUTPUT/named"

new_case "the installed demo runs the program installed beside it, on a copy of its board"
dpkg-deb -x "$deb" package
EXAMPLES=$DIR/package/usr/share/doc/touchlog/examples
# The program that the package installs, behind a stand-in that notes each run.
mv package/usr/bin/touchlog package/usr/bin/touchlog.packaged
printf '#!/bin/sh\necho run >>"%s"\nexec "%s" "$@"\n' "$OUTPUT/runs" "$DIR/package/usr/bin/touchlog.packaged" \
    >package/usr/bin/touchlog
chmod 755 package/usr/bin/touchlog
BEFORE=$(cd "$EXAMPLES" && snapshot)
(cd / && TMPDIR=$OUTPUT "$EXAMPLES/run.sh" >"$OUTPUT/demo.txt" 2>&1)
check "the demo's exit status" "$?" 0
check "the runs of the installed program" "$(cat "$OUTPUT/runs" 2>/dev/null)" run
for said in 'exited with status 0' 're-dated' 'created empty' 'handled before' 'Ctrl-Z'; do
    grep -q "$said" "$OUTPUT/demo.txt" && pass || fail "the demo does not say [$said]: $(cat "$OUTPUT/demo.txt")"
done
check "the installed board" "$(cd "$EXAMPLES" && snapshot)" "$BEFORE"

finish
