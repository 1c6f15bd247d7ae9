#include "host/posix/posix_turns.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

namespace touchlog {
namespace {

// Often enough that a run that waits starts soon after the first ends, rarely enough to cost
// nothing: flock itself cannot wait for a bound.
constexpr std::chrono::milliseconds TRY_AGAIN_AFTER{50};

}  // namespace

// flock needs a descriptor that reads; a look at the folder (O_PATH) cannot hold a lock.
int openForTurns(PosixCalls& calls, int folder) {
    return calls.openAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

int waitForTurn(PosixCalls& calls, int fd, std::chrono::seconds bound,
                const std::function<void()>& waiting) {
    const auto giveUpAt = std::chrono::steady_clock::now() + bound;
    bool toldOfWaiting = false;
    while (true) {
        const int error = calls.lock(fd, LOCK_EX | LOCK_NB);
        if (error == -EINTR) {
            continue;
        }
        if (error != -EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUpAt) {
            return error;
        }
        if (!toldOfWaiting) {
            waiting();
            toldOfWaiting = true;
        }
        std::this_thread::sleep_for(TRY_AGAIN_AFTER);
    }
}

}  // namespace touchlog
