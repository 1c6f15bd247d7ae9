# Finds Wine for a script that runs Windows programs: WINE and WINESERVER, or a skip with the
# reason where Wine is not installed.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ ! -x "$wine" ]; then
    echo "SKIPPED: wine64 is not installed (apt-get install wine64)"
    exit 77
fi
wineserver=$(command -v wineserver || echo "$(dirname "$(realpath "$wine")")/wineserver64")
