/* Starts a command in a state that its parent may leave it in, which a shell cannot make:
 *
 *   start_with block-sigio COMMAND...        SIGIO blocked, as a supervisor that reads its
 *                                             signals through signalfd leaves its children
 *   start_with ignore-sigio COMMAND...       SIGIO ignored
 *   start_with keep-capabilities COMMAND...  capabilities kept across a change of user
 *                                             (SECBIT_NO_SETUID_FIXUP, as systemd's SecureBits=)
 */
#include <linux/securebits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

enum { CANNOT_START = 125 };

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr,
                "usage: start_with block-sigio|ignore-sigio|keep-capabilities COMMAND...\n");
        return CANNOT_START;
    }
    sigset_t sigio;
    sigemptyset(&sigio);
    sigaddset(&sigio, SIGIO);
    int done = -1;
    if (strcmp(argv[1], "block-sigio") == 0) {
        done = sigprocmask(SIG_BLOCK, &sigio, NULL);
    } else if (strcmp(argv[1], "ignore-sigio") == 0) {
        done = signal(SIGIO, SIG_IGN) == SIG_ERR ? -1 : 0;
    } else if (strcmp(argv[1], "keep-capabilities") == 0) {
        done = prctl(PR_SET_SECUREBITS, SECBIT_NO_SETUID_FIXUP, 0, 0, 0);
    } else {
        fprintf(stderr, "start_with: unknown state %s\n", argv[1]);
        return CANNOT_START;
    }
    if (done != 0) {
        perror(argv[1]);
        return CANNOT_START;
    }
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    return CANNOT_START;
}
