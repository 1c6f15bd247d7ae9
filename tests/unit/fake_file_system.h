// An in-memory file system that records every call made to it and can be told to fail one.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/file_system.h"

namespace touchlog::testing {

struct FakeFile {
    std::string bytes;
    bool readOnly = false;
    bool stamped = false;  // given the current time, by a write or on purpose
    std::int64_t changes = 0;
};

/// Names are taken exactly as given, and every name is a file of its own. Every call is recorded
/// as one line, such as "read LOG 65536" or "write TMP 10": the call, the name of the file and the
/// size asked for.
class FakeFileSystem final : public FileSystem {
  public:
    std::map<std::string, FakeFile> files;
    std::vector<std::string> calls;
    std::vector<std::string> openNames() const;
    /// Another run holds the turn in the copy's folder, and keeps it past any bound.
    bool anotherRunsTurn = false;
    /// How its uploads are dated: by writing a byte back, as DOS does, unless told.
    UploadDating dating = UploadDating::WriteBack;
    /// Called with every call's line before the call does its work: another program's turn.
    std::function<void(const std::string&)> beforeCall;

    /// How the copy takes the log's place: in one step, or by names, where replace() is never
    /// called and a rename takes no name that a file has.
    ReplaceWay way = ReplaceWay::OneStep;
    /// The machine stops before the call with this number (counted from 1), as at a reset: that
    /// call and every later one fail with nothing done, so the files stay as the calls before it
    /// left them.
    void stopAt(std::size_t number) { stoppedFrom_ = number; }

    /// The call with this number (counted from 1) throws the failure that the fault stands for.
    void failCall(std::size_t number, Fault fault) { failingCall_ = number, fault_ = fault; }
    /// The medium takes this many more bytes in all, then none: the write that reaches the end
    /// takes what fits, and every later one nothing. Bytes written over a file's own need no
    /// room.
    void limitSpace(std::size_t bytes) { space_ = bytes; }
    /// Every write from then on takes at most this many bytes, as a system may for reasons of its
    /// own; the rest is there for the next request.
    void limitEachWrite(std::size_t bytes) { eachWrite_ = bytes; }

    void takeTurn(FileHandle log, std::string_view lockName, std::chrono::seconds bound,
                  const std::function<void()>& waiting, Location location) override;
    FileHandle openForReading(std::string_view name, Location location) override;
    void actAsOwnerOf(FileHandle file, Location location) override;
    void watchForWriters(FileHandle file, Location location) override;
    FileVersion versionOf(FileHandle file, Location location) override;
    FileVersion versionOf(std::string_view name, Location location) override;
    bool isSameFile(FileHandle file, std::string_view name, Location location) override;
    FileHandle openTemporary(std::string_view name, Location location) override;
    void holdAsOwnCopy(FileHandle file, Location location) override;
    bool keepUnder(FileHandle file, std::string_view name, std::string_view keptName,
                   Location location) override;
    void refuseUnlessSolePlainFile(FileHandle file, FileHandle log, Location location) override;
    void appendToLog(FileHandle log, std::span<const char> bytes, Location location) override;
    std::optional<FileHandle> openTemporaryToLook(std::string_view name,
                                                  Location location) override;
    void discard(FileHandle copy, std::string_view name, Location location) override;
    void lookAtTurn(FileHandle log, std::string_view lockName, Location location) override;
    void cutShort(FileHandle file, std::uint64_t size, Location location) override;
    void makeEmpty(FileHandle file, Location location) override;
    void matchPermissions(FileHandle file, FileHandle from, Location location) override;
    UploadDating uploadDating() const override { return dating; }
    std::optional<OpenedUpload> openUpload(std::string_view name, Location location) override;
    UploadLook lookAtUpload(std::string_view name, std::span<const std::string_view> runNames,
                            Location location) override;
    std::size_t read(FileHandle file, std::span<char> buffer, Location location) override;
    std::size_t readAt(FileHandle file, std::span<char> buffer, std::uint64_t position,
                       Location location) override;
    std::size_t writeAt(FileHandle file, std::span<const char> bytes, std::uint64_t position,
                        Location location) override;
    void seek(FileHandle file, std::uint64_t position, Location location) override;
    std::uint64_t seekToEnd(FileHandle file, Location location) override;
    std::size_t write(FileHandle file, std::span<const char> bytes, Location location) override;
    void stampWithCurrentTime(FileHandle file, Location location) override;
    void syncToMedium(FileHandle file, Location location) override;
    void syncUploads(Location location) override;
    void close(FileHandle file, Location location) override;
    void closeAll(Location location) override;
    void replace(FileHandle replacement, std::string_view replacementName, FileHandle target,
                 std::string_view targetName, Location location) override;
    ReplaceWay replaceWay() const override { return way; }
    void remove(std::string_view name, Location location) override;

  private:
    struct Open {
        int id;
        std::string name;
        std::uint64_t position;
    };
    void record(std::string call, Location location);
    Open& open(FileHandle file);
    FileHandle add(std::string_view name);
    FileVersion versionOfFile(const std::string& name);
    std::size_t put(const std::string& name, std::uint64_t position, std::span<const char> bytes);

    std::vector<Open> open_;
    int nextId_ = 100;
    std::size_t failingCall_ = 0;
    std::size_t stoppedFrom_ = 0;
    Fault fault_{};
    std::optional<std::size_t> space_;
    std::optional<std::size_t> eachWrite_;
    std::set<std::string> lookedMissing_;
};

/// A screen of 25 rows by 80 columns in memory, with its cursor.
class FakeConsole final : public Console {
  public:
    std::vector<std::string> rows = std::vector<std::string>(25, std::string(80, ' '));
    int row = 1;
    int column = 1;
    bool ended = false;

    void clearScreen() override;
    void write(std::string_view text) override;
    void newLine() override;
    void placeCursor(int newRow, int newColumn) override;
    void endOutput() override { ended = true; }
    void showNote(std::string_view text) override { notes += text, notes += '\n'; }
    std::string notes;  // what a terminal showed besides the screen
    void writeOutputLine(std::string_view text, Location) override {
        output += text, output += '\n';
    }
    std::string output;  // what went to standard output
};

}  // namespace touchlog::testing
