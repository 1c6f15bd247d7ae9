#!/usr/bin/env bash
# The names in the user database (users and groups), saved before the suite runs and compared
# after it: a root run of the suite makes users and groups of its own, and must leave none.
# Usage: user_database.sh save FILE | user_database.sh compare FILE
set -u
names() {
    getent passwd | cut -d: -f1 | sed 's/^/user /'
    getent group | cut -d: -f1 | sed 's/^/group /'
}
case $1 in
    save)
        names | sort >"$2"
        ;;
    compare)
        if [ "$(id -u)" -ne 0 ]; then
            echo "SKIPPED: the suite ran without root, so it could make no user to leave behind"
            exit 77
        fi
        left=$(comm -13 "$2" <(names | sort))
        if [ -n "$left" ]; then
            printf 'FAIL the suite left behind in the user database:\n%s\n' "$left"
            exit 1
        fi
        echo "the user database holds the same users and groups as before the suite"
        ;;
esac
