/* The least a program can do for touchlog's job when it reads the log once and writes the copy
 * once, in blocks of 1 MiB: open, read, seek, write and close for each upload as touchlog did
 * before it dated uploads through a look at each (minimal_looks.c), and the syncs and the rename
 * at the end. It knows only CR LF lines and does no checks: it is the
 * limit for that pattern, not a program to use. Usage: minimal_buffered LOG TEMPORARY */
#include "minimal_common.h"

enum { BLOCK = 1 << 20 };

static char input[BLOCK];
static char output[BLOCK];
static size_t outputUsed;

static void put(int out, const char* bytes, size_t length) {
    if (outputUsed + length > BLOCK) {
        write(out, output, outputUsed);
        outputUsed = 0;
    }
    memcpy(output + outputUsed, bytes, length);
    outputUsed += length;
}

static void finishLine(int out, char* line, size_t length) {
    handleRecord(line, length);
    put(out, line, length);
    put(out, "\r\n", 2);
}

int main(int argc, char** argv) {
    const int in = openLog(argv[1]);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    char line[MAX_LINE + 1];
    size_t length = 0;
    int afterCr = 0;
    ssize_t got;
    while ((got = read(in, input, BLOCK)) > 0) {
        const char* next = input;
        const char* const end = input + got;
        if (afterCr && *next == '\n') {
            ++next;
        }
        afterCr = 0;
        while (next < end) {
            const char* cr = memchr(next, '\r', (size_t)(end - next));
            const char* const stop = cr ? cr : end;
            memcpy(line + length, next, (size_t)(stop - next));
            length += (size_t)(stop - next);
            if (!cr) {
                break;
            }
            finishLine(out, line, length);
            length = 0;
            next = cr + 1;
            if (next == end) {
                afterCr = 1;
            } else if (*next == '\n') {
                ++next;
            }
        }
    }
    if (length > 0) {
        finishLine(out, line, length);
    }
    write(out, output, outputUsed);
    replaceLog(in, out, argv[2], argv[1]);
    return 0;
}
