/* A Windows program that holds a file open for appending, as a board holds its log: it writes a
 * line, makes the ready file, waits, writes another line and closes the file.
 * Usage: hold_open FILE READY-FILE MILLISECONDS */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static int append(HANDLE file, const char* line) {
    DWORD written = 0;
    return WriteFile(file, line, (DWORD)strlen(line), &written, NULL) && written == strlen(line);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    HANDLE file = CreateFileA(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE || !append(file, "the board writes\r\n")) {
        return 1;
    }
    HANDLE ready = CreateFileA(argv[2], GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    if (ready == INVALID_HANDLE_VALUE || !CloseHandle(ready)) {
        return 1;
    }
    Sleep((DWORD)atoi(argv[3]));
    return append(file, "the board writes on\r\n") && CloseHandle(file) ? 0 : 1;
}
