#!/usr/bin/env bash
# The installed program is hardened as Debian hardens what it ships, by hardening-check's own
# account (devscripts). Its control-flow protection is checked in the program itself where the
# system cannot give the mark that hardening-check looks for: the linker marks a program as
# protected (IBT, SHSTK) only when every object linked into it is, and the C library's start
# files of Debian 12 (Scrt1.o, crti.o, crtn.o) are not, so that no program there has the mark.
# Usage: tests/package/hardening_test.sh PROGRAM
program=$1
SKIPPED=77
for tool in hardening-check objdump readelf cc; do
    if ! command -v $tool >/dev/null; then
        echo "SKIPPED: $tool is not installed (apt-get install devscripts binutils gcc)"
        exit $SKIPPED
    fi
done
failed=0

# Whether the C start files that every program is linked with carry the control-flow mark.
start_files_marked() {
    local file
    for file in Scrt1.o crti.o crtn.o; do
        readelf -n "$(cc -print-file-name=$file)" | grep -q 'x86 feature: IBT, SHSTK' || return 1
    done
}

# The first instruction of main, which the C library calls through a pointer: the entry point
# (_start) hands main's address to __libc_start_main in %rdi.
first_of_main() {
    local entry main
    entry=$(readelf -h "$program" | awk '/Entry point/ { print $4 }')
    main=$(objdump -d --start-address="$entry" --stop-address=$((entry + 48)) "$program" |
        sed -n 's/.*lea .*(%rip),%rdi *# \([0-9a-f]*\) .*/\1/p' | head -n 1)
    objdump -d --start-address=0x"$main" --stop-address=$((0x$main + 4)) "$program" |
        awk -F '\t' 'NF >= 3 { print $3; exit }'
}

options=()
if [ "$(uname -m)" != x86_64 ]; then
    echo "The control-flow mark (IBT, SHSTK) is x86's: not looked for on $(uname -m)"
    options+=(--nocfprotection)
elif ! start_files_marked; then
    echo "The C start files carry no IBT, SHSTK mark: control-flow protection is checked in main itself"
    options+=(--nocfprotection)
    first=$(first_of_main)
    if [[ "$first" == endbr64* ]]; then
        echo " main begins with endbr64, where an indirect call may land"
    else
        echo "FAIL: main begins with [$first], not with endbr64: no control-flow protection"
        failed=1
    fi
fi
hardening-check "${options[@]}" "$program" || failed=1
[ "$failed" -eq 0 ]
