/* A board that appends a line to the log just as touchlog's copy of the log is complete: it makes
 * the ready file, waits until the copy holds SIZE bytes, then MICROSECONDS more, opens the log,
 * appends the line and closes the log again, as a board that logs an event does. An open that
 * meets a sharing violation is tried again, as a board would. Should the copy be gone before it
 * is seen complete, or the done file appear, the line is appended at once.
 * Usage: append_on_copy LOG COPY SIZE MICROSECONDS LINE READY-FILE DONE-FILE
 * Prints how many opens met a sharing violation; exits with 0 once the line is written. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static const DWORD LONGEST_MS = 120000;

static BOOL exists(const char* name) {
    return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

static void waitMicroseconds(long long microseconds) {
    LARGE_INTEGER frequency, now, until;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&until);
    until.QuadPart += frequency.QuadPart * microseconds / 1000000;
    do {
        QueryPerformanceCounter(&now);
    } while (now.QuadPart < until.QuadPart);
}

int main(int argc, char** argv) {
    if (argc != 8) {
        return 2;
    }
    const char* log = argv[1];
    const char* copy = argv[2];
    const unsigned long long size = strtoull(argv[3], NULL, 10);
    HANDLE ready = CreateFileA(argv[6], GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    if (ready == INVALID_HANDLE_VALUE || !CloseHandle(ready)) {
        return 2;
    }
    const DWORD start = GetTickCount();
    BOOL seen = FALSE;
    for (;;) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA(copy, GetFileExInfoStandard, &data)) {
            seen = TRUE;
            if ((((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow) >= size) {
                waitMicroseconds(atoll(argv[4]));
                break;
            }
        } else if (seen) {
            break;
        }
        if (exists(argv[7])) {
            break;
        }
        if (GetTickCount() - start > LONGEST_MS) {
            return 3;
        }
    }
    unsigned refused = 0;
    HANDLE file;
    while ((file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL)) == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_SHARING_VIOLATION || GetTickCount() - start > LONGEST_MS) {
            return 4;
        }
        ++refused;
    }
    char line[512];
    const int length = snprintf(line, sizeof line, "%s\r\n", argv[5]);
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, line, (DWORD)length, &written, NULL);
    if (!CloseHandle(file) || !wrote || written != (DWORD)length) {
        return 5;
    }
    printf("%u\n", refused);
    return 0;
}
