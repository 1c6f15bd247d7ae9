/* The least a program can do for touchlog's job with touchlog's pattern of system calls: reads of
 * 128 bytes, two writes a line, open, read, seek, write and close for each upload, and the syncs
 * and the rename at the end. It knows only CR LF lines and does no checks: it is the limit for the
 * pattern, not a program to use. Usage: minimal_loop LOG TEMPORARY */
#include "minimal_common.h"

enum { BLOCK = 128 };

static void finishLine(int out, char* line, size_t length) {
    handleRecord(line, length);
    if (length > 0) {
        write(out, line, length);
    }
    write(out, "\r\n", 2);
}

int main(int argc, char** argv) {
    const int in = openLog(argv[1]);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    char block[BLOCK];
    char line[MAX_LINE + 1];
    size_t length = 0;
    ssize_t got;
    int afterCr = 0;
    while ((got = read(in, block, BLOCK)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            const char c = block[i];
            if (c == '\r') {
                finishLine(out, line, length);
                length = 0;
                afterCr = 1;
            } else if (c == '\n' && afterCr) {
                afterCr = 0;
            } else {
                line[length++] = c;
                afterCr = 0;
            }
        }
    }
    if (length > 0) {
        finishLine(out, line, length);
    }
    replaceLog(in, out, argv[2], argv[1]);
    return 0;
}
