// A file system that passes every call on to another one, asking its hooks before and after each:
// the base of what a file system is wrapped in, to keep a rule for every method at once or, in
// the tests, to count calls and make one of them fail.
#pragma once

#include <type_traits>

#include "failure/memory_check.h"
#include "host/file_system.h"

namespace touchlog {

/// Every call goes to `next` unchanged, by way of before() and, once it has returned, after(),
/// each told the method's name as FileSystem spells it. A std::bad_alloc on the way becomes
/// failure 14 at the call's location, as the contract says. `Next` is FileSystem itself, or a
/// host's own final class, whose methods are then called directly, at no cost of their own.
template <typename Next = FileSystem>
class ForwardingFileSystem : public FileSystem {
  public:
    explicit ForwardingFileSystem(Next& next) : next_(next) {}

    FileHandle openForReading(std::string_view name, Location location) override {
        return pass("openForReading", location,
                    [&] { return next_.openForReading(name, location); });
    }
    FileHandle openTemporary(std::string_view name, Location location) override {
        return pass("openTemporary", location, [&] { return next_.openTemporary(name, location); });
    }
    // A constant of the host's, which asks the system nothing: no hook has anything to add.
    UploadDating uploadDating() const override { return next_.uploadDating(); }
    std::optional<OpenedUpload> openUpload(std::string_view name, Location location) override {
        return pass("openUpload", location, [&] { return next_.openUpload(name, location); });
    }
    UploadLook lookAtUpload(std::string_view name, std::span<const std::string_view> runNames,
                            Location location) override {
        return pass("lookAtUpload", location,
                    [&] { return next_.lookAtUpload(name, runNames, location); });
    }
    FileVersion versionOf(FileHandle file, Location location) override {
        return pass("versionOf", location, [&] { return next_.versionOf(file, location); });
    }
    FileVersion versionOf(std::string_view name, Location location) override {
        return pass("versionOf", location, [&] { return next_.versionOf(name, location); });
    }
    bool isSameFile(FileHandle file, std::string_view name, Location location) override {
        return pass("isSameFile", location, [&] { return next_.isSameFile(file, name, location); });
    }
    void refuseUnlessSolePlainFile(FileHandle file, FileHandle log, Location location) override {
        pass("refuseUnlessSolePlainFile", location,
             [&] { next_.refuseUnlessSolePlainFile(file, log, location); });
    }
    bool keepUnder(FileHandle file, std::string_view name, std::string_view keptName,
                   Location location) override {
        return pass("keepUnder", location,
                    [&] { return next_.keepUnder(file, name, keptName, location); });
    }
    std::size_t read(FileHandle file, std::span<char> buffer, Location location) override {
        return pass("read", location, [&] { return next_.read(file, buffer, location); });
    }
    std::size_t readAt(FileHandle file, std::span<char> buffer, std::uint64_t position,
                       Location location) override {
        return pass("readAt", location,
                    [&] { return next_.readAt(file, buffer, position, location); });
    }
    std::size_t write(FileHandle file, std::span<const char> bytes, Location location) override {
        return pass("write", location, [&] { return next_.write(file, bytes, location); });
    }
    std::size_t writeAt(FileHandle file, std::span<const char> bytes, std::uint64_t position,
                        Location location) override {
        return pass("writeAt", location,
                    [&] { return next_.writeAt(file, bytes, position, location); });
    }
    void seek(FileHandle file, std::uint64_t position, Location location) override {
        pass("seek", location, [&] { next_.seek(file, position, location); });
    }
    std::uint64_t seekToEnd(FileHandle file, Location location) override {
        return pass("seekToEnd", location, [&] { return next_.seekToEnd(file, location); });
    }
    void appendToLog(FileHandle log, std::span<const char> bytes, Location location) override {
        pass("appendToLog", location, [&] { next_.appendToLog(log, bytes, location); });
    }
    std::optional<FileHandle> openTemporaryToLook(std::string_view name,
                                                  Location location) override {
        return pass("openTemporaryToLook", location,
                    [&] { return next_.openTemporaryToLook(name, location); });
    }
    void discard(FileHandle copy, std::string_view name, Location location) override {
        pass("discard", location, [&] { next_.discard(copy, name, location); });
    }
    void cutShort(FileHandle file, std::uint64_t size, Location location) override {
        pass("cutShort", location, [&] { next_.cutShort(file, size, location); });
    }
    void makeEmpty(FileHandle file, Location location) override {
        pass("makeEmpty", location, [&] { next_.makeEmpty(file, location); });
    }
    void stampWithCurrentTime(FileHandle file, Location location) override {
        pass("stampWithCurrentTime", location, [&] { next_.stampWithCurrentTime(file, location); });
    }
    void syncToMedium(FileHandle file, Location location) override {
        pass("syncToMedium", location, [&] { next_.syncToMedium(file, location); });
    }
    void close(FileHandle file, Location location) override {
        pass("close", location, [&] { next_.close(file, location); });
    }
    void closeAll(Location location) override {
        pass("closeAll", location, [&] { next_.closeAll(location); });
    }
    void replace(FileHandle replacement, std::string_view replacementName, FileHandle target,
                 std::string_view targetName, Location location) override {
        pass("replace", location,
             [&] { next_.replace(replacement, replacementName, target, targetName, location); });
    }
    // A question that no system call answers, and so no rule stands in its way.
    ReplaceWay replaceWay() const override { return next_.replaceWay(); }
    void remove(std::string_view name, Location location) override {
        pass("remove", location, [&] { next_.remove(name, location); });
    }
    void takeTurn(FileHandle log, std::string_view lockName, std::chrono::seconds bound,
                  const std::function<void()>& waiting, Location location) override {
        pass("takeTurn", location,
             [&] { next_.takeTurn(log, lockName, bound, waiting, location); });
    }
    void lookAtTurn(FileHandle log, std::string_view lockName, Location location) override {
        pass("lookAtTurn", location, [&] { next_.lookAtTurn(log, lockName, location); });
    }
    void actAsOwnerOf(FileHandle file, Location location) override {
        pass("actAsOwnerOf", location, [&] { next_.actAsOwnerOf(file, location); });
    }
    void watchForWriters(FileHandle file, Location location) override {
        pass("watchForWriters", location, [&] { next_.watchForWriters(file, location); });
    }
    void holdAsOwnCopy(FileHandle file, Location location) override {
        pass("holdAsOwnCopy", location, [&] { next_.holdAsOwnCopy(file, location); });
    }
    void matchPermissions(FileHandle file, FileHandle from, Location location) override {
        pass("matchPermissions", location, [&] { next_.matchPermissions(file, from, location); });
    }
    void syncUploads(Location location) override {
        pass("syncUploads", location, [&] { next_.syncUploads(location); });
    }

  protected:
    /// Asked before a call is passed on, with the method's name; throws to refuse it.
    virtual void before(std::string_view /*method*/, Location /*location*/) {}
    /// Asked after a call that returned, with the method's name; throws to fail it after all.
    virtual void after(std::string_view /*method*/, Location /*location*/) {}
    /// Asked after a call that threw, with the method's name, before its failure goes on; throws
    /// to fail it otherwise.
    virtual void afterFailing(std::string_view /*method*/, Location /*location*/) {}

    /// Passes the call on by way of the hooks.
    template <typename Call>
    auto pass(std::string_view method, Location location, const Call& call) -> decltype(call()) {
        return withMemoryCheck(location, [&]() -> decltype(call()) {
            before(method, location);
            try {
                if constexpr (std::is_void_v<decltype(call())>) {
                    call();
                    after(method, location);
                } else {
                    auto result = call();
                    after(method, location);
                    return result;
                }
            } catch (const Failure&) {
                afterFailing(method, location);
                throw;
            }
        });
    }

    Next& next_;
};

}  // namespace touchlog
