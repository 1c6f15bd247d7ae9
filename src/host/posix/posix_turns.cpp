#include "host/posix/posix_turns.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace touchlog {
namespace {

// Often enough that a run that waits starts soon after the first ends, rarely enough to cost
// nothing: flock itself cannot wait for a bound.
constexpr std::chrono::milliseconds TRY_AGAIN_AFTER{50};

void pause(std::chrono::milliseconds length) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length);
    timespec rest{.tv_sec = seconds.count(),
                  .tv_nsec = std::chrono::nanoseconds(length - seconds).count()};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

}  // namespace

int takeFolderTurn(int folder, std::chrono::seconds bound, const std::function<void()>& waiting) {
    // flock needs a descriptor that reads; a look at the folder (O_PATH) cannot hold a lock.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const auto giveUpAt = std::chrono::steady_clock::now() + bound;
    bool toldOfWaiting = false;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUpAt) {
            ::close(fd);  // only ever a lock; nothing was read or written through it
            errno = error;
            return -1;
        }
        if (!toldOfWaiting) {
            waiting();
            toldOfWaiting = true;
        }
        pause(TRY_AGAIN_AFTER);
    }
    return fd;
}

}  // namespace touchlog
