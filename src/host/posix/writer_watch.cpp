#include "host/posix/writer_watch.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>

#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

// The lease's break is announced with SIGIO, whose default action would end the run. The
// handler only notes it; the next file-system call turns the note into a failure.
volatile sig_atomic_t writerHasArrived = 0;

void noteWriter(int) {
    writerHasArrived = 1;
}

// Why a lease was not granted: only a conflicting open is the other program's doing. Everything
// else means that this file, this user or this file system cannot have one.
bool isHeldForWriting(int errnoValue) {
    return errnoValue == EAGAIN || errnoValue == EBUSY;
}

}  // namespace

bool leaseAgainstWriters(int fd, Location location) {
    struct sigaction action {};
    action.sa_handler = noteWriter;
    action.sa_flags = SA_RESTART;  // nothing the run waits for is cut short by the note
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGIO, &action, nullptr) != 0) {
        raiseErrno(errno, location);
    }
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        return true;
    }
    if (isHeldForWriting(errno)) {
        raiseErrno(EWOULDBLOCK, location);
    }
    return false;
}

bool writerArrived() {
    return writerHasArrived != 0;
}

void releaseLease(int fd) {
    // Dropping a lease that is being broken cannot fail in any way that matters: the kernel
    // takes it away from the run anyway once its break time is up.
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
}

}  // namespace touchlog
