#include "faulty_file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace touchlog::testing {
namespace {

constexpr int JUDGEMENT_IMPOSSIBLE = 125;  // the test, not touchlog, went wrong
constexpr int APPENDER_WAIT_MILLISECONDS = 10000;

std::size_t callsBegun = 0;

// The real file system, with its calls logged and one of them made to fail as the plan says.
class FaultyFileSystem final : public ForwardingFileSystem<> {
  public:
    FaultyFileSystem(std::unique_ptr<FileSystem> real, FaultPlan plan, int callLog)
        : ForwardingFileSystem<>(*real), real_(std::move(real)), plan_(plan), callLog_(callLog) {}

    ~FaultyFileSystem() override {
        if (appender_ > 0 && !appenderSucceeded()) {
            ::_exit(JUDGEMENT_IMPOSSIBLE);
        }
    }

    void takeTurn(FileHandle log, std::string_view lockName, std::chrono::seconds bound,
                  const std::function<void()>& waiting, Location location) override {
        ForwardingFileSystem<>::takeTurn(log, lockName, plan_.turnBound.value_or(bound), waiting,
                                         location);
    }
    void watchForWriters(FileHandle file, Location location) override {
        pass("watchForWriters", location, [&] {
            if (plan_.kind != InjectedFault::AppendUnwatched) {
                next_.watchForWriters(file, location);
                leased_ = ::fcntl(file.id, F_GETLEASE) == F_RDLCK ? file.id : -1;
            }
        });
    }
    std::size_t write(FileHandle file, std::span<const char> bytes, Location location) override {
        return ForwardingFileSystem<>::write(file, fillingDisk(bytes), location);
    }
    // As write, the disk filling at the planned call.
    std::size_t writeAt(FileHandle file, std::span<const char> bytes, std::uint64_t position,
                        Location location) override {
        return ForwardingFileSystem<>::writeAt(file, fillingDisk(bytes), position, location);
    }

  private:
    // What a write of the bytes is given once the disk fills at the planned call: half of them,
    // and from then on nothing.
    std::span<const char> fillingDisk(std::span<const char> bytes) {
        if (!diskFull_) {
            diskFull_ = plan_.kind == InjectedFault::ShortWrite && calls_ + 1 == plan_.call;
            return diskFull_ ? bytes.first(bytes.size() / 2) : bytes;
        }
        return {};
    }

    void before(std::string_view method, Location location) override {
        callsBegun = ++calls_;
        hit_ = false;
        char line[96];
        const int length = std::snprintf(line, sizeof line, "%zu %.*s %u\n", calls_,
                                         static_cast<int>(method.size()), method.data(),
                                         static_cast<unsigned>(location));
        if (::write(callLog_, line, static_cast<std::size_t>(length)) != length) {
            ::_exit(JUDGEMENT_IMPOSSIBLE);  // a test that cannot log its calls cannot judge them
        }
        if (calls_ != plan_.call) {
            return;
        }
        if (plan_.kind == InjectedFault::Dos) {
            raiseFault(dosFault(static_cast<DosError>(plan_.code)), location);
        }
        if (plan_.kind == InjectedFault::KillBefore) {
            ::kill(::getpid(), SIGKILL);
        }
        if (plan_.kind == InjectedFault::Append || plan_.kind == InjectedFault::AppendUnwatched) {
            startAppender();
        }
        hit_ = true;
    }

    // A call that fails of itself (a look that finds nothing, which is its answer) is faulted or
    // killed after it all the same.
    void afterFailing(std::string_view method, Location location) override {
        after(method, location);
    }

    void after(std::string_view, Location location) override {
        if (!hit_) {
            return;
        }
        if (plan_.kind == InjectedFault::DeviceAfterCall) {
            raiseFault(deviceFault(static_cast<DeviceError>(plan_.code)), location);
        }
        if (plan_.kind == InjectedFault::KillAfter) {
            ::kill(::getpid(), SIGKILL);
        }
    }

    // Another program, as the board is: it opens the log for appending, which may have to wait
    // for the run, and writes its line. The call is made once the line is in, or once the
    // process waits (the lease on the log is breaking), never in a race with it.
    void startAppender() {
        appender_ = ::fork();
        if (appender_ < 0) {
            ::_exit(JUDGEMENT_IMPOSSIBLE);
        }
        if (appender_ == 0) {
            ::close_range(3, ~0U, 0);  // none of the run's descriptors, its lease among them
            const int fd = ::open(plan_.appendTo, O_WRONLY | O_APPEND | O_CLOEXEC);
            const bool written =
                fd >= 0 && ::write(fd, APPENDED_LINE.data(), APPENDED_LINE.size()) ==
                               static_cast<ssize_t>(APPENDED_LINE.size());
            ::_exit(written && ::close(fd) == 0 ? 0 : JUDGEMENT_IMPOSSIBLE);
        }
        const timespec millisecond{0, 1000000};
        for (int waited = 0; waited < APPENDER_WAIT_MILLISECONDS; ++waited) {
            if (leased_ >= 0 && ::fcntl(leased_, F_GETLEASE) == F_UNLCK) {
                return;  // it waits for the run
            }
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(appender_), &info, WEXITED | WNOHANG | WNOWAIT) ==
                    0 &&
                info.si_pid == appender_) {
                return;  // the line is in
            }
            ::nanosleep(&millisecond, nullptr);
        }
        ::_exit(JUDGEMENT_IMPOSSIBLE);
    }

    bool appenderSucceeded() {
        int status = 0;
        return ::waitpid(appender_, &status, 0) == appender_ && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    std::unique_ptr<FileSystem> real_;
    FaultPlan plan_;
    int callLog_;
    std::size_t calls_ = 0;
    pid_t appender_ = 0;
    int leased_ = -1;  // the descriptor of the log while it holds a lease
    bool diskFull_ = false;
    bool hit_ = false;  // the call under way is the planned one
};

}  // namespace

std::size_t fileSystemCallsBegun() {
    return callsBegun;
}

std::unique_ptr<FileSystem> makeFaultyFileSystem(std::unique_ptr<FileSystem> real, FaultPlan plan,
                                                 int callLog) {
    return std::make_unique<FaultyFileSystem>(std::move(real), plan, callLog);
}

}  // namespace touchlog::testing
