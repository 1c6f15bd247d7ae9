#include "faulty_file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <type_traits>

namespace touchlog::testing {
namespace {

constexpr int JUDGEMENT_IMPOSSIBLE = 125;  // the test, not touchlog, went wrong
constexpr int APPENDER_WAIT_MILLISECONDS = 10000;

std::size_t callsBegun = 0;

class FaultyFileSystem final : public FileSystem {
  public:
    FaultyFileSystem(std::unique_ptr<FileSystem> real, FaultPlan plan, int callLog)
        : real_(std::move(real)), plan_(plan), callLog_(callLog) {}

    ~FaultyFileSystem() override {
        if (appender_ > 0 && !appenderSucceeded()) {
            ::_exit(JUDGEMENT_IMPOSSIBLE);
        }
    }

    void takeTurn(std::string_view name, std::chrono::seconds bound,
                  const std::function<void()>& waiting, Location location) override {
        pass("takeTurn", location,
             [&] { real_->takeTurn(name, plan_.turnBound.value_or(bound), waiting, location); });
    }
    FileHandle openForReading(std::string_view name, Location location) override {
        return pass("openForReading", location,
                    [&] { return real_->openForReading(name, location); });
    }
    void actAsOwnerOf(FileHandle file, Location location) override {
        pass("actAsOwnerOf", location, [&] { real_->actAsOwnerOf(file, location); });
    }
    void lockAgainstOtherRuns(FileHandle file, Location location) override {
        pass("lockAgainstOtherRuns", location,
             [&] { real_->lockAgainstOtherRuns(file, location); });
    }
    void watchForWriters(FileHandle file, Location location) override {
        pass("watchForWriters", location, [&] {
            if (plan_.kind != InjectedFault::AppendUnwatched) {
                real_->watchForWriters(file, location);
                leased_ = ::fcntl(file.id, F_GETLEASE) == F_RDLCK ? file.id : -1;
            }
        });
    }
    FileVersion versionOf(FileHandle file, Location location) override {
        return pass("versionOf", location, [&] { return real_->versionOf(file, location); });
    }
    FileVersion versionOf(std::string_view name, Location location) override {
        return pass("versionOf", location, [&] { return real_->versionOf(name, location); });
    }
    bool exists(std::string_view name, Location location) override {
        return pass("exists", location, [&] { return real_->exists(name, location); });
    }
    bool isSameFile(FileHandle file, std::string_view name, Location location) override {
        return pass("isSameFile", location,
                    [&] { return real_->isSameFile(file, name, location); });
    }
    FileHandle openTemporary(std::string_view name, Location location) override {
        return pass("openTemporary", location,
                    [&] { return real_->openTemporary(name, location); });
    }
    void holdAsOwnCopy(FileHandle file, Location location) override {
        pass("holdAsOwnCopy", location, [&] { real_->holdAsOwnCopy(file, location); });
    }
    bool keepUnder(FileHandle file, std::string_view name, std::string_view keptName,
                   Location location) override {
        return pass("keepUnder", location,
                    [&] { return real_->keepUnder(file, name, keptName, location); });
    }
    void refuseUnlessSolePlainFile(FileHandle file, FileHandle log, Location location) override {
        pass("refuseUnlessSolePlainFile", location,
             [&] { real_->refuseUnlessSolePlainFile(file, log, location); });
    }
    void makeEmpty(FileHandle file, Location location) override {
        pass("makeEmpty", location, [&] { real_->makeEmpty(file, location); });
    }
    void matchPermissions(FileHandle file, FileHandle from, Location location) override {
        pass("matchPermissions", location, [&] { real_->matchPermissions(file, from, location); });
    }
    std::optional<FileHandle> openUpload(std::string_view name, Location location) override {
        return pass("openUpload", location, [&] { return real_->openUpload(name, location); });
    }
    UploadLook lookAtUpload(std::string_view name, Location location) override {
        return pass("lookAtUpload", location, [&] { return real_->lookAtUpload(name, location); });
    }
    std::size_t read(FileHandle file, std::span<char> buffer, Location location) override {
        return pass("read", location, [&] { return real_->read(file, buffer, location); });
    }
    void seek(FileHandle file, std::uint64_t position, Location location) override {
        pass("seek", location, [&] { real_->seek(file, position, location); });
    }
    std::uint64_t seekToEnd(FileHandle file, Location location) override {
        return pass("seekToEnd", location, [&] { return real_->seekToEnd(file, location); });
    }
    std::size_t write(FileHandle file, std::span<const char> bytes, Location location) override {
        if (diskFull_) {
            return pass("write", location, [] { return std::size_t{0}; });
        }
        diskFull_ = plan_.kind == InjectedFault::ShortWrite && calls_ + 1 == plan_.call;
        const std::span<const char> taken = diskFull_ ? bytes.first(bytes.size() / 2) : bytes;
        return pass("write", location, [&] { return real_->write(file, taken, location); });
    }
    std::size_t readAt(FileHandle file, std::span<char> buffer, std::uint64_t position,
                       Location location) override {
        return pass("readAt", location,
                    [&] { return real_->readAt(file, buffer, position, location); });
    }
    // As write, the disk filling at the planned call.
    std::size_t writeAt(FileHandle file, std::span<const char> bytes, std::uint64_t position,
                        Location location) override {
        if (diskFull_) {
            return pass("writeAt", location, [] { return std::size_t{0}; });
        }
        diskFull_ = plan_.kind == InjectedFault::ShortWrite && calls_ + 1 == plan_.call;
        const std::span<const char> taken = diskFull_ ? bytes.first(bytes.size() / 2) : bytes;
        return pass("writeAt", location,
                    [&] { return real_->writeAt(file, taken, position, location); });
    }
    void stampWithCurrentTime(FileHandle file, Location location) override {
        pass("stampWithCurrentTime", location,
             [&] { real_->stampWithCurrentTime(file, location); });
    }
    void syncToMedium(FileHandle file, Location location) override {
        pass("syncToMedium", location, [&] { real_->syncToMedium(file, location); });
    }
    void syncUploads(Location location) override {
        pass("syncUploads", location, [&] { real_->syncUploads(location); });
    }
    void close(FileHandle file, Location location) override {
        pass("close", location, [&] { real_->close(file, location); });
    }
    void closeAll(Location location) override {
        pass("closeAll", location, [&] { real_->closeAll(location); });
    }
    void replace(FileHandle replacement, std::string_view replacementName, FileHandle target,
                 std::string_view targetName, Location location) override {
        pass("replace", location,
             [&] { real_->replace(replacement, replacementName, target, targetName, location); });
    }

  private:
    template <typename Call>
    auto pass(const char* method, Location location, Call call) -> decltype(call()) {
        const bool hit = before(method, location);
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            if (hit) {
                after(location);
            }
        } else {
            auto result = call();
            if (hit) {
                after(location);
            }
            return result;
        }
    }

    bool before(const char* method, Location location) {
        callsBegun = ++calls_;
        char line[96];
        const int length = std::snprintf(line, sizeof line, "%zu %s %u\n", calls_, method,
                                         static_cast<unsigned>(location));
        if (::write(callLog_, line, static_cast<std::size_t>(length)) != length) {
            ::_exit(JUDGEMENT_IMPOSSIBLE);  // a test that cannot log its calls cannot judge them
        }
        if (calls_ != plan_.call) {
            return false;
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
        return true;
    }

    void after(Location location) {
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
