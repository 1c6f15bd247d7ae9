#include "host/posix/posix_turns.h"

#include <fcntl.h>

#include <cerrno>
#include <thread>

#include "host/posix/copy_permissions.h"
#include "host/posix/posix_checks.h"
#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

// Often enough that a run that waits starts soon after the first ends, rarely enough to cost
// nothing: the lock cannot be waited for with a bound.
constexpr std::chrono::milliseconds TRY_AGAIN_AFTER{50};
constexpr mode_t PERMISSION_BITS = 07777;

// Why a lock file cannot be had where the name leads: errors of the name or the folder, which the
// steps that need them report, not of the system.
bool cannotBeHad(int error) {
    return error == -ENOENT || error == -ENOTDIR || error == -EACCES || error == -EPERM ||
           error == -ELOOP || error == -ENAMETOOLONG || error == -EROFS ||
           error == ANOTHER_FILE_MEANWHILE;
}

// The lock file as it is, or made: a descriptor that may write, or the negative errno of the
// open. Never through a link, never emptied.
int openLockFile(WalkCache& walks, const WalkEnd& walked, mode_t mode) {
    constexpr int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    const int made = walked.status ? 0 : O_CREAT | O_EXCL;
    return walks.calls.openAt(walked.folder->fd(), walked.last.c_str(), flags | made, mode);
}

// Whether the folder of a missing lock file refuses to take one, or has no room for it: the
// temporary log cannot be made there either, and its step says why.
bool refusesAFile(int error) {
    return error == -EACCES || error == -EPERM || error == -EROFS || error == -ENOSPC ||
           error == -EDQUOT;
}

// The file gets the log's group and the lock file's mode, where it lacks them.
void keepForTheLogsWriters(PosixCalls& calls, int fd, const struct stat& status,
                           const struct stat& log, mode_t mode, Location location) {
    if (status.st_gid != log.st_gid) {
        orRaise(calls.changeOwner(fd, static_cast<uid_t>(-1), log.st_gid), location);
    }
    if ((status.st_mode & PERMISSION_BITS) != mode) {
        orRaise(calls.changeMode(fd, mode), location);
    }
}

}  // namespace

mode_t lockFileMode(mode_t logMode) {
    return S_IRUSR | S_IWUSR | ((logMode & S_IWGRP) != 0 ? S_IRGRP | S_IWGRP : 0);
}

// The log's status is taken as it is: `waiting` may close the log.
std::optional<HeldTurn> takeTurnByLockFile(WalkCache& walks, std::string_view name, struct stat log,
                                           std::chrono::seconds bound,
                                           const std::function<void()>& waiting,
                                           Location location) {
    const auto giveUpAt = std::chrono::steady_clock::now() + bound;
    const mode_t mode = lockFileMode(log.st_mode);
    bool toldOfWaiting = false;
    const auto raiseIfTooLong = [&] {
        if (std::chrono::steady_clock::now() >= giveUpAt) {
            raiseFailure(failureNumberFor(faultForError(-EWOULDBLOCK)), location, Cause::AnotherRun,
                         "waited " + std::to_string(bound.count()) + " seconds for it");
        }
    };
    while (true) {
        raiseIfTooLong();
        WalkEnd walked = walkName(walks, name, LastLink::Keep);
        if (walked.error != 0 && !cannotBeHad(walked.error)) {
            raiseWalkError(walked, location);
        }
        if (walked.error != 0 || !walked.folder || !walked.folderExists || walked.unknownDrive ||
            walked.noCurrentDrive || walked.namesFolder) {
            return std::nullopt;
        }
        if (walked.status) {
            refuseUnlessPlainFile(*walked.status, Access::Write, location);
        }
        const int opened = openLockFile(walks, walked, mode);
        if (opened == -EEXIST || (opened == -ELOOP && walked.status) ||
            (opened == -ENOENT && walked.status)) {
            continue;  // another run made it or removed it meanwhile: looked at again
        }
        if (opened < 0 && !walked.status && refusesAFile(opened)) {
            return std::nullopt;
        }
        HeldTurn turn{Descriptor(walks.calls, orRaise(opened, location)),
                      walked.folder,
                      std::move(walked.last),
                      {}};
        struct stat& status = turn.status;
        orRaise(walks.calls.statusOf(turn.fd.get(), status), location);
        // What the open made takes the mode that the umask left; what was there must have been
        // the lock file that a run made.
        refuseUnlessPlainFile(status, walked.status ? Access::Write : Access::Read, location);
        refuseUnlessOwnFile(status, location);
        if (status.st_nlink != 1) {
            refuse(Cause::HasOtherNames, location);
        }
        keepForTheLogsWriters(walks.calls, turn.fd.get(), status, log, mode, location);
        while (true) {
            const int locked = walks.calls.lockOpenFile(turn.fd.get(), F_WRLCK);
            if (locked == 0) {
                break;
            }
            if (locked != -EAGAIN) {
                raiseError(locked, location);
            }
            raiseIfTooLong();
            if (!toldOfWaiting) {
                waiting();
                toldOfWaiting = true;
            }
            std::this_thread::sleep_for(TRY_AGAIN_AFTER);
        }
        // The run that held it may have removed it as it ended: the lock is then on a file of no
        // name, which no other run sees.
        struct stat there;
        const int looked = walks.calls.statusAt(turn.folder->fd(), turn.name.c_str(), there);
        if (looked == 0 && isSameInode(there, turn.status)) {
            return turn;
        }
        if (looked < 0 && looked != -ENOENT) {
            if (cannotBeHad(looked)) {
                return std::nullopt;
            }
            raiseError(looked, location);
        }
    }
}

std::optional<HeldTurn> lookAtTurnByLockFile(WalkCache& walks, std::string_view name,
                                             Location location) {
    const WalkEnd walked = walkName(walks, name, LastLink::Keep);
    if (walked.error != 0 && !cannotBeHad(walked.error)) {
        raiseWalkError(walked, location);
    }
    if (walked.error != 0 || !walked.folder || !walked.status || walked.namesFolder) {
        return std::nullopt;
    }
    refuseUnlessPlainFile(*walked.status, Access::Write, location);
    const int opened = walks.calls.openAt(walked.folder->fd(), walked.last.c_str(),
                                          O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC,
                                          0);
    if (opened < 0 && cannotBeHad(opened)) {
        return std::nullopt;
    }
    HeldTurn turn{Descriptor(walks.calls, orRaise(opened, location)), walked.folder, walked.last,
                  {}, false};
    orRaise(walks.calls.statusOf(turn.fd.get(), turn.status), location);
    refuseUnlessOwnFile(turn.status, location);
    if (turn.status.st_nlink != 1) {
        refuse(Cause::HasOtherNames, location);
    }
    if (const int locked = walks.calls.lockOpenFile(turn.fd.get(), F_RDLCK); locked == -EAGAIN) {
        raiseFailure(failureNumberFor(faultForError(-EWOULDBLOCK)), location, Cause::AnotherRun,
                     "waited 0 seconds for it");
    } else {
        orRaise(locked, location);
    }
    return turn;
}

void endTurn(PosixCalls& calls, HeldTurn& turn) {
    struct stat there;
    if (turn.removedAtTheEnd &&
        calls.statusAt(turn.folder->fd(), turn.name.c_str(), there) == 0 &&
        isSameInode(there, turn.status)) {
        calls.unlinkAt(turn.folder->fd(), turn.name.c_str());
    }
    turn.fd.reset();  // lets go of the lock
}

}  // namespace touchlog
