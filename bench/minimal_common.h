/* What the limit programs do alike, the way touchlog does it: the log opened and its size taken,
 * each upload record marked and its upload re-dated before its line is copied, and at the end the
 * uploads and the copy synced, the copy renamed over the log and the folder synced. An upload is
 * re-dated as DATE_UPLOAD says: by writing its first byte back (open, read, seek, write and close),
 * unless a program that includes this dates it through a look at it. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { MAX_LINE = 255, MARKER_INDEX = 18, MARK_INDEX = 21, NAME_INDEX = 28 };

/* The file that an upload record names: the name as written, unless a program that includes this
 * finds it otherwise. */
#ifndef FILE_NAMED
#define FILE_NAMED(name) (name)
#endif

static inline void writeFirstByteBack(const char* name) {
    char byte;
    const int fd = open(name, O_RDWR | O_CREAT, 0666);
    const ssize_t n = read(fd, &byte, 1);
    lseek(fd, 0, SEEK_SET);
    if (n > 0) {
        write(fd, &byte, 1);
    }
    close(fd);
}

/* As touchlog dates an upload past eight: a look at the file (O_PATH), its status through the
 * look, and its date set through it, which refuses what is no plain file without opening it; a
 * missing one is made empty. */
static inline void dateThroughLook(const char* name) {
    struct stat status;
    const int fd = open(name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        close(open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        return;
    }
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        utimensat(fd, "", NULL, AT_EMPTY_PATH);
    }
    close(fd);
}

#ifndef DATE_UPLOAD
#define DATE_UPLOAD writeFirstByteBack
#endif

/* The line has room for one byte more than its length. */
static void handleRecord(char* line, size_t length) {
    if (length >= MARKER_INDEX + 8 && memcmp(line + MARKER_INDEX, "OPUS UL-", 8) == 0) {
        line[MARK_INDEX] = 's';
        line[length] = 0;
        DATE_UPLOAD(FILE_NAMED(line + NAME_INDEX));
    }
}

static int openLog(const char* log) {
    const int in = open(log, O_RDONLY);
    lseek(in, 0, SEEK_END);
    lseek(in, 0, SEEK_SET);
    return in;
}

/* The uploads' new dates go to the disk before the copy that marks them, as touchlog does it past
 * eight uploads: one syncfs of their file system, which is the log's here. */
static void replaceLog(int in, int out, const char* temporary, const char* log) {
    syncfs(out);
    fsync(out);
    close(out);
    close(in);
    rename(temporary, log);
    const int folder = open(".", O_RDONLY | O_DIRECTORY);
    fsync(folder);
    close(folder);
}
