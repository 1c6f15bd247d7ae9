#include "host/posix/named_opens.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/kernel_files.h"
#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr mode_t NORMAL_FILE_MODE = 0666;  // less the umask, as for any new file
// Nothing may wait: a pipe or a device that slips past the checks must not hold up the run, and
// an open that would break the run's own lease on the log must fail rather than wait for it.
constexpr int COMMON_OPEN_FLAGS = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr int UPLOAD_FLAGS = O_RDWR | COMMON_OPEN_FLAGS;
constexpr int LOOKS_AT_AN_UPLOAD = 2;  // the second when a file appears between look and create

}  // namespace

NamedOpen openByName(NameWalks& walks, std::string_view name, Access access, int flags,
                     IfMissing ifMissing, mode_t mode, Location location) {
    NamedOpen opened{.fd = -1, .status = {}, .walked = walkName(walks, name, LastLink::Keep)};
    const Walked& walked = opened.walked;
    refuseUnlessFolderReached(walked, location);
    refuseFolderName(walked, location);
    if (!walked.status && ifMissing == IfMissing::Fail) {
        raiseNameError(ENOENT, walked, location);
    }
    if (walked.status) {
        refuseUnlessPlainFile(*walked.status, access, location);
    }
    flags |= COMMON_OPEN_FLAGS;
    opened.fd = walked.status ? openWalked(walks, walked, flags, opened.status)
                              : createWalked(walks, walked, flags, mode, opened.status);
    if (opened.fd < 0) {
        raiseNameError(errno, walked, location);
    }
    return opened;
}

std::optional<NamedOpen> openUploadByName(NameWalks& walks, std::string_view name,
                                          const std::function<bool(const struct stat&)>& isRunFile,
                                          Location location) {
    for (int look = 1;; ++look) {
        NamedOpen opened{.fd = -1, .status = {}, .walked = walkName(walks, name, LastLink::Follow)};
        const Walked& walked = opened.walked;
        if (walked.error == 0 && walked.throughLink && !walked.status) {
            raiseErrno(EACCES, location);  // a link to nothing is never followed to create
        }
        refuseUnlessFolderReached(walked, location);
        refuseFolderName(walked, location);
        if (walked.status && isRunFile(*walked.status)) {
            return std::nullopt;
        }
        if (walked.status) {
            refuseUnlessPlainFile(*walked.status, Access::Write, location);
            opened.fd = openWalked(walks, walked, UPLOAD_FLAGS, opened.status);
        } else {
            opened.fd = createWalked(walks, walked, UPLOAD_FLAGS, NORMAL_FILE_MODE, opened.status);
            if (opened.fd < 0 && errno == EEXIST && look < LOOKS_AT_AN_UPLOAD) {
                continue;  // opened as it is, once the name is walked again
            }
        }
        if (opened.fd < 0) {
            raiseNameError(errno, walked, location);
        }
        // Before a byte is read, which could not be written back as it was.
        const int refusal =
            kernelFileRefusal(walks.calls, *walked.folder, opened.fd, opened.status);
        if (refusal != 0) {
            ::close(opened.fd);  // nothing was written through it
            raiseErrno(refusal, location);
        }
        return opened;
    }
}

}  // namespace touchlog
