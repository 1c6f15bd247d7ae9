#include "host/posix/writer_watch.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <utility>

#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

// The lease's break is announced with SIGIO, whose default action would end the run. The
// handler only notes it; the next file-system call turns the note into a failure.
volatile sig_atomic_t writerHasArrived = 0;
int preparationError = 0;  // why the note could not be made sure of at the start, negative

void noteWriter(int) {
    writerHasArrived = 1;
}

// Why a lease was not granted: only a conflicting open is the other program's doing. Everything
// else means that this file, this user or this file system cannot have one.
bool isHeldByAnother(int error) {
    return error == -EAGAIN || error == -EBUSY;
}

int leaseType(LeaseKind kind) {
    return kind == LeaseKind::NoOthers ? F_WRLCK : F_RDLCK;
}

}  // namespace

// A supervisor may start the run with the signal blocked (to read it through signalfd) or
// ignored; either would leave a writer waiting unheard, or the run killed by the break.
void prepareForLeaseBreaks() {
    struct sigaction action {};
    action.sa_handler = noteWriter;
    action.sa_flags = SA_RESTART;  // nothing the run waits for is cut short by the note
    sigemptyset(&action.sa_mask);
    sigset_t breaks;
    sigemptyset(&breaks);
    sigaddset(&breaks, SIGIO);
    if (::sigaction(SIGIO, &action, nullptr) != 0 ||
        ::sigprocmask(SIG_UNBLOCK, &breaks, nullptr) != 0) {
        preparationError = -errno;
    }
}

bool takeLease(PosixCalls& calls, int fd, LeaseKind kind, Location location) {
    if (preparationError != 0) {
        raiseError(preparationError, location);
    }
    const int error = calls.setLease(fd, leaseType(kind));
    if (error == 0) {
        return true;
    }
    if (isHeldByAnother(error)) {
        raiseFailure(
            failureNumberFor(faultForError(-EWOULDBLOCK)), location,
            kind == LeaseKind::NoWriters ? Cause::LogOpenForWriting : Cause::CopyOpenElsewhere, {});
    }
    return false;
}

// A lease that is being broken reads as the lease it is to become, never as the one taken.
bool breakNoted(const Leases& leases) {
    return (leases.log != NO_LEASE || leases.copy != NO_LEASE) && writerHasArrived != 0;
}

std::optional<Fault> troubleWithLeases(PosixCalls& calls, const Leases& leases) {
    if (breakNoted(leases)) {
        return deviceFault(DeviceError::SharingViolation);
    }
    for (const auto& [fd, kind] : {std::pair{leases.log, LeaseKind::NoWriters},
                                   std::pair{leases.copy, LeaseKind::NoOthers}}) {
        if (fd == NO_LEASE) {
            continue;
        }
        const int state = calls.leaseOf(fd);
        if (state < 0) {
            return faultForError(state);
        }
        if (state != leaseType(kind)) {
            return deviceFault(DeviceError::SharingViolation);
        }
    }
    return std::nullopt;
}

LeaseKind brokenLease(PosixCalls& calls, const Leases& leases) {
    if (leases.copy != NO_LEASE && calls.leaseOf(leases.copy) != leaseType(LeaseKind::NoOthers)) {
        return LeaseKind::NoOthers;
    }
    return LeaseKind::NoWriters;
}

void releaseLeases(PosixCalls& calls, Leases& leases) {
    releaseLease(calls, leases, leases.log);
    releaseLease(calls, leases, leases.copy);
}

void releaseLease(PosixCalls& calls, Leases& leases, int fd) {
    if (fd != NO_LEASE && (fd == leases.log || fd == leases.copy)) {
        // Dropping a lease that is being broken cannot fail in any way that matters: the kernel
        // takes it away from the run anyway once its break time is up.
        calls.setLease(fd, F_UNLCK);
        forgetLease(leases, fd);
    }
}

void forgetLease(Leases& leases, int fd) {
    for (int* leased : {&leases.log, &leases.copy}) {
        if (*leased == fd) {
            *leased = NO_LEASE;
        }
    }
}

}  // namespace touchlog
