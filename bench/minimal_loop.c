/* The least a program can do for touchlog's job with touchlog's pattern of system calls: reads of
 * 128 bytes, two writes a line, open, read, seek, write and close for each upload, and the fsync
 * and rename at the end. It knows only CR LF lines and does no checks: it is the limit for the
 * pattern, not a program to use. Usage: minimal_loop LOG TEMPORARY */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { BLOCK = 128, MAX_LINE = 255, MARKER_INDEX = 18, MARK_INDEX = 21, NAME_INDEX = 28 };

static void redate(const char* name) {
    char byte;
    const int fd = open(name, O_RDWR | O_CREAT, 0666);
    const ssize_t n = read(fd, &byte, 1);
    lseek(fd, 0, SEEK_SET);
    if (n > 0) {
        write(fd, &byte, 1);
    }
    close(fd);
}

static void finishLine(int out, char* line, size_t length) {
    if (length >= MARKER_INDEX + 8 && memcmp(line + MARKER_INDEX, "OPUS UL-", 8) == 0) {
        line[MARK_INDEX] = 's';
        line[length] = 0;
        redate(line + NAME_INDEX);
    }
    if (length > 0) {
        write(out, line, length);
    }
    write(out, "\r\n", 2);
}

int main(int argc, char** argv) {
    const int in = open(argv[1], O_RDONLY);
    lseek(in, 0, SEEK_END);
    lseek(in, 0, SEEK_SET);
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
    fsync(out);
    close(out);
    close(in);
    rename(argv[2], argv[1]);
    const int folder = open(".", O_RDONLY | O_DIRECTORY);
    fsync(folder);
    close(folder);
    return 0;
}
