#include "faulty_file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <type_traits>

namespace touchlog::testing {
namespace {

class FaultyFileSystem final : public FileSystem {
  public:
    FaultyFileSystem(std::unique_ptr<FileSystem> real, FaultPlan plan, int callLog)
        : real_(std::move(real)), plan_(plan), callLog_(callLog) {}

    FileHandle openForReading(std::string_view name, Location location) override {
        return pass("openForReading", location,
                    [&] { return real_->openForReading(name, location); });
    }
    std::optional<FileHandle> openForUpdate(std::string_view name, Location location) override {
        return pass("openForUpdate", location,
                    [&] { return real_->openForUpdate(name, location); });
    }
    FileHandle create(std::string_view name, Location location) override {
        return pass("create", location, [&] { return real_->create(name, location); });
    }
    bool isSameFile(FileHandle file, std::string_view name, Location location) override {
        return pass("isSameFile", location,
                    [&] { return real_->isSameFile(file, name, location); });
    }
    FileVersion versionOf(std::string_view name, Location location) override {
        return pass("versionOf", location, [&] { return real_->versionOf(name, location); });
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
        const bool shortWrite = plan_.kind == InjectedFault::ShortWrite && calls_ + 1 == plan_.call;
        const std::span<const char> taken = shortWrite ? bytes.first(bytes.size() / 2) : bytes;
        return pass("write", location, [&] { return real_->write(file, taken, location); });
    }
    void stampWithCurrentTime(FileHandle file, Location location) override {
        pass("stamp", location, [&] { real_->stampWithCurrentTime(file, location); });
    }
    void syncToMedium(FileHandle file, Location location) override {
        pass("sync", location, [&] { real_->syncToMedium(file, location); });
    }
    void close(FileHandle file, Location location) override {
        pass("close", location, [&] { real_->close(file, location); });
    }
    void closeAll(Location location) override {
        pass("closeAll", location, [&] { real_->closeAll(location); });
    }
    void replace(std::string_view replacement, std::string_view target,
                 Location location) override {
        pass("replace", location, [&] { real_->replace(replacement, target, location); });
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
        ++calls_;
        char line[96];
        const int length = std::snprintf(line, sizeof line, "%zu %s %u\n", calls_, method,
                                         static_cast<unsigned>(location));
        if (::write(callLog_, line, static_cast<std::size_t>(length)) != length) {
            ::_exit(125);  // a test that cannot log its calls cannot judge them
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
        if (plan_.kind == InjectedFault::Append) {
            appendLine();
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

    void appendLine() const {
        const int fd = ::open(plan_.appendTo, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 ||
            ::write(fd, APPENDED_LINE.data(), APPENDED_LINE.size()) !=
                static_cast<ssize_t>(APPENDED_LINE.size()) ||
            ::close(fd) != 0) {
            ::_exit(125);  // the other program failed, not touchlog
        }
    }

    std::unique_ptr<FileSystem> real_;
    FaultPlan plan_;
    int callLog_;
    std::size_t calls_ = 0;
};

}  // namespace

std::unique_ptr<FileSystem> makeFaultyFileSystem(std::unique_ptr<FileSystem> real, FaultPlan plan,
                                                 int callLog) {
    return std::make_unique<FaultyFileSystem>(std::move(real), plan, callLog);
}

}  // namespace touchlog::testing
