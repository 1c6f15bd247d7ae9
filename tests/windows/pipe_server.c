/* A named-pipe server that waits for a client until the stop file appears, as a program that
 * listens on a pipe would: it makes the ready file once it listens, and exits with 1 as soon as
 * a client connects, with 0 when the stop file appears first.
 * Usage: pipe_server PIPE-NAME READY-FILE STOP-FILE */
#include <stdio.h>
#include <windows.h>

static const DWORD POLL_MS = 20;
static const DWORD LONGEST_MS = 300000;

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    char name[MAX_PATH];
    snprintf(name, sizeof name, "\\\\.\\pipe\\%s", argv[1]);
    HANDLE pipe = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 512, 512,
                                   0, NULL);
    OVERLAPPED waiting = {0};
    waiting.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (pipe == INVALID_HANDLE_VALUE || waiting.hEvent == NULL) {
        return 2;
    }
    if (!ConnectNamedPipe(pipe, &waiting)) {
        if (GetLastError() == ERROR_PIPE_CONNECTED) {
            return 1;
        }
        if (GetLastError() != ERROR_IO_PENDING) {
            return 2;
        }
    }
    HANDLE ready = CreateFileA(argv[2], GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    if (ready == INVALID_HANDLE_VALUE || !CloseHandle(ready)) {
        return 2;
    }
    for (DWORD waited = 0; waited < LONGEST_MS; waited += POLL_MS) {
        if (WaitForSingleObject(waiting.hEvent, POLL_MS) == WAIT_OBJECT_0) {
            printf("a client connected\n");
            return 1;
        }
        if (GetFileAttributesA(argv[3]) != INVALID_FILE_ATTRIBUTES) {
            return 0;
        }
    }
    return 3;
}
