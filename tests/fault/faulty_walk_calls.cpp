#include "faulty_walk_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "faulty_file_system.h"

namespace touchlog::testing {
namespace {

constexpr int JUDGEMENT_IMPOSSIBLE = 125;  // the test, not touchlog, went wrong

class FaultyWalkCalls final : public WalkCalls {
  public:
    FaultyWalkCalls(WalkFaultPlan plan, const char* callLogPath)
        : plan_(plan), callLogPath_(callLogPath) {}

    int openAt(int folder, const char* name, int flags, mode_t mode) override {
        return fails("openat") ? -1 : real().openAt(folder, name, flags, mode);
    }
    int statusAt(int folder, const char* name, struct stat& status) override {
        return fails("fstatat") ? -1 : real().statusAt(folder, name, status);
    }
    int statusOf(int fd, struct stat& status) override {
        return fails("fstat") ? -1 : real().statusOf(fd, status);
    }
    int readLinkAt(int folder, const char* name, std::string& target) override {
        return fails("readlinkat") ? -1 : real().readLinkAt(folder, name, target);
    }
    int fileSystemOf(int fd, struct statfs& fileSystem) override {
        return fails("fstatfs") ? -1 : real().fileSystemOf(fd, fileSystem);
    }
    int listFolder(int folder, FolderListing& listing) override {
        return fails("fdopendir") ? -1 : real().listFolder(folder, listing);
    }

  private:
    static WalkCalls& real() { return systemWalkCalls(); }

    // Logs the call and tells whether it is the one to fail, with errno set for it.
    bool fails(const char* call) {
        if (++calls_ == 1) {
            callLog_ = ::open(callLogPath_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        char line[96];
        const int length =
            std::snprintf(line, sizeof line, "%zu %s %zu\n", calls_, call, fileSystemCallsBegun());
        if (::write(callLog_, line, static_cast<std::size_t>(length)) != length) {
            ::_exit(JUDGEMENT_IMPOSSIBLE);  // a test that cannot log its calls cannot judge them
        }
        if (calls_ != plan_.call) {
            return false;
        }
        errno = plan_.errnoValue;
        return true;
    }

    WalkFaultPlan plan_;
    const char* callLogPath_;
    int callLog_ = -1;
    std::size_t calls_ = 0;
};

}  // namespace

std::unique_ptr<WalkCalls> makeFaultyWalkCalls(WalkFaultPlan plan, const char* callLogPath) {
    return std::make_unique<FaultyWalkCalls>(plan, callLogPath);
}

}  // namespace touchlog::testing
