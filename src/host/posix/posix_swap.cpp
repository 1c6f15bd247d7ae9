#include "host/posix/posix_swap.h"

#include <stdio.h>

#include <cerrno>
#include <optional>

#include "host/posix/folder_changes.h"
#include "host/posix/posix_checks.h"
#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

// What keeps the log from changing hands, and why.
struct Trouble {
    std::optional<Fault> fault;
    Cause cause = Cause::None;
};

Trouble writerArrived() {
    return {deviceFault(DeviceError::SharingViolation), Cause::WriterArrived};
}

[[noreturn]] void raise(const Trouble& trouble, Location location) {
    raiseFailure(failureNumberFor(*trouble.fault), location, trouble.cause, {});
}

// The kernel's word on the leases: a break is a program that came.
Trouble leaseTrouble(PosixCalls& calls, const Leases& leases) {
    const std::optional<Fault> fault = troubleWithLeases(calls, leases);
    if (fault && fault->kind == FaultKind::Device &&
        fault->code == static_cast<std::uint16_t>(DeviceError::SharingViolation)) {
        return writerArrived();
    }
    return {fault};
}

// The note of a break may be late or lost (a signal blocked or ignored by another party): the
// kernel's word on the leases decides before the log changes hands.
void refuseUnlessLeasesHold(PosixCalls& calls, Leases& leases, Location location) {
    if (const Trouble trouble = leaseTrouble(calls, leases); trouble.fault) {
        releaseLeases(calls, leases);
        raise(trouble, location);
    }
}

// Nothing while the folder's entry of that name is the file of the status; otherwise the look
// failed, or another file was put there.
Trouble troubleUnlessEntryIs(PosixCalls& calls, int folder, const char* name,
                             const struct stat& expected) {
    struct stat there;
    if (const int error = calls.statusAt(folder, name, there); error < 0) {
        return {faultForError(error)};
    }
    if (!isSameInode(there, expected)) {
        return {deviceFault(DeviceError::SharingViolation), Cause::AnotherFileInPlace};
    }
    return {};
}

}  // namespace

void refuseUnlessEntryIs(PosixCalls& calls, Leases& leases, int folder, const char* name,
                         const struct stat& expected, Location location) {
    if (const Trouble trouble = troubleUnlessEntryIs(calls, folder, name, expected);
        trouble.fault) {
        releaseLeases(calls, leases);
        raise(trouble, location);
    }
}

bool keepNameless(PosixCalls& calls, const WalkEnd& from, const WalkEnd& to, Location location) {
    const int fromFolder = from.folder->fd();
    const int toFolder = to.folder->fd();
    const int renamed =
        calls.renameAt(fromFolder, from.last.c_str(), toFolder, to.last.c_str(), RENAME_NOREPLACE);
    if (renamed == 0 || renamed == -EEXIST) {
        return renamed == 0;
    }
    if (!cannotExchange(renamed)) {
        raiseError(renamed, location);
    }
    // A file system that cannot rename without replacing: a second name, then the first gone.
    const int linked = calls.linkAt(fromFolder, from.last.c_str(), toFolder, to.last.c_str());
    if (linked == -EEXIST) {
        return false;
    }
    orRaise(linked, location);
    orRaise(calls.unlinkAt(fromFolder, from.last.c_str()), location);
    return true;
}

// The two files swap names, and only then is it known whether a writer came in time to wait on
// the old log: it is still under a name then, and goes back to the log's own. Whoever may write
// the folder could put another file under either name meanwhile, so both names are looked at
// right before the swap and right after it.
void swapIntoPlace(PosixCalls& calls, Leases& leases, const WalkEnd& copyName, int copyFd,
                   const struct stat& copy, const WalkEnd& logName, const struct stat& log,
                   Location location) {
    const int fromFolder = copyName.folder->fd();
    const int toFolder = logName.folder->fd();
    const char* const from = copyName.last.c_str();
    const char* const to = logName.last.c_str();
    refuseUnlessLeasesHold(calls, leases, location);
    // The copy stays open, and so held against other runs, until it has the log's name: let go of
    // any sooner, it could be taken over and emptied by a run on another log with the same
    // temporary name. Its lease goes now, as from the swap on an open of it is the board's open
    // of its new log.
    releaseLease(calls, leases, copyFd);
    refuseUnlessEntryIs(calls, leases, fromFolder, from, copy, location);
    const int exchanged = exchangeNames(calls, fromFolder, from, toFolder, to);
    if (exchanged == 0) {
        const Trouble oldLogGone = troubleUnlessEntryIs(calls, fromFolder, from, log);
        Trouble trouble = oldLogGone;
        if (!trouble.fault) {
            trouble = troubleUnlessEntryIs(calls, toFolder, to, copy);
        }
        if (!trouble.fault) {
            trouble = leaseTrouble(calls, leases);
        }
        if (trouble.fault) {
            // Back, unless another file is seen where the old log should be: only the old log
            // put back under its name restores it.
            const bool swapBack = oldLogGone.cause != Cause::AnotherFileInPlace;
            const int swappedBack =
                swapBack ? exchangeNames(calls, fromFolder, from, toFolder, to) : 0;
            releaseLeases(calls, leases);
            orRaise(swappedBack, location);
            raise(trouble, location);
        }
        orRaise(calls.unlinkAt(fromFolder, from), location);
    } else if (cannotExchange(exchanged)) {
        // The file system cannot swap names: a writer that comes between this last look and the
        // rename writes to the old log.
        refuseUnlessLeasesHold(calls, leases, location);
        orRaise(calls.renameAt(fromFolder, from, toFolder, to, 0), location);
        refuseUnlessEntryIs(calls, leases, toFolder, to, copy, location);
    } else {
        raiseError(exchanged, location);
    }
}

}  // namespace touchlog
