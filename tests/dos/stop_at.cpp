// STOPAT N ARGUMENT...: TOUCHLOG's run on the arguments, as a reset stops it before its Nth DOS
// call (counted from 1; the screen's calls are not DOS's): the calls before it are made, and then
// the program writes STOPPED.N and waits for ever, with every file still open, for the harness to
// kill DOSBox. STOPAT 0 makes every call and writes the function number (AH, in hexadecimal) of
// each to CALLS.TXT, a line each, and the most of the heap and of the stack that the run used to
// MEMORY.TXT, then ends as TOUCHLOG would.
#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "driver/report_failure.h"
#include "driver/run.h"
#include "failure/memory_check.h"
#include "host/dos/dos_calls.h"
#include "host/dos/dos_console.h"
#include "host/dos/dos_file_system.h"
#include "host/host_sizes.h"
#include "runtime/dos/memory_use.h"

namespace {

using namespace touchlog;

constexpr std::size_t MAX_TRACED = 1024;

// Every DOS call of the run passes here first.
class StoppingCalls final : public DosCalls {
  public:
    StoppingCalls(DosCalls& next, std::uint32_t stopAt) : next_(next), stopAt_(stopAt) {}

    DosResult version() override { return next_.version(); }
    DosResult open(const char* name, DosAccess access, DosSharing sharing) override {
        before(0x3D);
        return next_.open(name, access, sharing);
    }
    DosResult createNew(const char* name, std::uint16_t attributes) override {
        before(0x5B);
        return next_.createNew(name, attributes);
    }
    DosResult read(std::uint16_t handle, void* buffer, std::uint16_t size) override {
        before(0x3F);
        return next_.read(handle, buffer, size);
    }
    DosResult write(std::uint16_t handle, const void* bytes, std::uint16_t size) override {
        before(0x40);
        return next_.write(handle, bytes, size);
    }
    std::int64_t seek(std::uint16_t handle, std::int32_t offset, DosSeekFrom from) override {
        before(0x42);
        return next_.seek(handle, offset, from);
    }
    DosResult commit(std::uint16_t handle) override {
        before(0x68);
        return next_.commit(handle);
    }
    DosResult close(std::uint16_t handle) override {
        before(0x3E);
        return next_.close(handle);
    }
    DosResult remove(const char* name) override {
        before(0x41);
        return next_.remove(name);
    }
    DosResult rename(const char* from, const char* to) override {
        before(0x56);
        return next_.rename(from, to);
    }
    DosResult attributes(const char* name) override {
        before(0x43);
        return next_.attributes(name);
    }
    DosResult setAttributes(const char* name, std::uint16_t attributes) override {
        before(0x43);
        return next_.setAttributes(name, attributes);
    }
    DosResult fileStamp(std::uint16_t handle, DosStamp& stamp) override {
        before(0x57);
        return next_.fileStamp(handle, stamp);
    }
    DosResult setFileStamp(std::uint16_t handle, DosStamp stamp) override {
        before(0x57);
        return next_.setFileStamp(handle, stamp);
    }
    DosResult trueName(const char* name, DosPathBuffer& canonical) override {
        before(0x60);
        return next_.trueName(name, canonical);
    }
    DosResult findEntry(const char* name, DosEntry& entry) override {
        before(0x4E);
        return next_.findEntry(name, entry);
    }
    DosResult deviceInformation(std::uint16_t handle) override {
        before(0x44);
        return next_.deviceInformation(handle);
    }
    DosResult lockRegion(std::uint16_t handle, std::uint32_t offset, std::uint32_t length,
                         bool lock) override {
        before(0x5C);
        return next_.lockRegion(handle, offset, length, lock);
    }
    DosResult currentDrive() override { return next_.currentDrive(); }
    DosResult currentFolder(std::uint8_t drive, DosFolderBuffer& folder) override {
        return next_.currentFolder(drive, folder);
    }
    DosResult extendedError() override { return next_.extendedError(); }
    std::uint16_t cursorPosition() override { return next_.cursorPosition(); }
    void placeCursor(std::uint8_t row, std::uint8_t column) override {
        next_.placeCursor(row, column);
    }
    void writeCharacter(char character, std::uint8_t attribute) override {
        next_.writeCharacter(character, attribute);
    }
    void scrollUp(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
                  std::uint8_t lines, std::uint8_t attribute) override {
        next_.scrollUp(top, left, bottom, right, lines, attribute);
    }

    // CALLS.TXT, of the calls made.
    void writeTrace() {
        const DosResult file = next_.createNew("CALLS.TXT", 0);
        for (std::size_t at = 0; file >= 0 && at < std::min(count_, MAX_TRACED); ++at) {
            std::array<char, 4> line{};
            char* end = std::to_chars(line.data(), line.data() + 2, traced_[at], 16).ptr;
            *end++ = '\r';
            *end++ = '\n';
            next_.write(static_cast<std::uint16_t>(file), line.data(),
                        static_cast<std::uint16_t>(end - line.data()));
        }
        next_.close(static_cast<std::uint16_t>(file));
    }

  private:
    void before(std::uint8_t function) {
        if (count_ < MAX_TRACED) {
            traced_[count_] = function;
        }
        if (++count_ == stopAt_) {
            std::array<char, 16> name{"STOPPED."};
            std::to_chars(name.data() + 8, name.data() + 12, stopAt_);
            next_.close(static_cast<std::uint16_t>(next_.createNew(name.data(), 0)));
            while (true) {
                asm volatile("hlt");  // as a reset: no call after this one is made
            }
        }
    }

    DosCalls& next_;
    std::uint32_t stopAt_;
    std::size_t count_ = 0;
    std::array<std::uint8_t, MAX_TRACED> traced_{};
};

// MEMORY.TXT: "heap PEAK of SIZE, stack PEAK of SIZE", in bytes.
void writeMemoryUse() {
    std::array<char, 80> text{};
    char* at = text.data();
    const auto put = [&](std::string_view words) {
        at = std::copy(words.begin(), words.end(), at);
    };
    const auto number = [&](std::size_t value) {
        at = std::to_chars(at, text.data() + text.size(), value).ptr;
    };
    put("heap ");
    number(dos::heapPeak());
    put(" of ");
    number(dos::heapSize());
    put(", stack ");
    number(dos::stackPeak());
    put(" of ");
    number(dos::stackSize());
    put("\r\n");
    DosCalls& calls = dosCalls();
    const DosResult file = calls.createNew("MEMORY.TXT", 0);
    calls.write(static_cast<std::uint16_t>(file), text.data(),
                static_cast<std::uint16_t>(at - text.data()));
    calls.close(static_cast<std::uint16_t>(file));
}

}  // namespace

extern "C" int dosMain(const char* tail, unsigned length) {
    std::string_view rest(tail, length);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    std::uint32_t stopAt = 0;
    const std::string_view number = rest.substr(0, rest.find(' '));
    std::from_chars(number.data(), number.data() + number.size(), stopAt);
    rest.remove_prefix(number.size());

    static StoppingCalls calls(dosCalls(), stopAt);
    Console& console = dosConsole(dosCalls());
    if (!keepMemoryForFailures(FAILURE_RESERVE_SIZE)) {
        return reportSetupFailure({FailureNumber::OutOfStringSpace, Location::RunSetup}, console);
    }
    int status;
    try {
        const std::unique_ptr<FileSystem> files = makeDosFileSystem(calls);
        status = runTouchlog(rest, *files, console);
    } catch (const Failure& failure) {
        status = reportSetupFailure(failure, console);
    }
    if (stopAt == 0) {
        calls.writeTrace();
        writeMemoryUse();
    }
    return status;
}
