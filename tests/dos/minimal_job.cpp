// MINJOB LOG: the least program that does TOUCHLOG's job, to time TOUCHLOG against
// (tests/dos/speed_test.sh): the log read in blocks of 32 KB, each line end found and each line
// copied with the 386's string instructions (the runtime's memchr and memcpy), each new record
// marked and its upload opened, its first byte read and written back, and closed; the copy
// written in blocks, then the log removed and the copy renamed. No checks beyond DOS's answers,
// no Ctrl-Z, no line longer than a block: the logs it is timed on have none. ERRORLEVEL 1 when
// DOS refused a call.
#include <array>
#include <cstring>
#include <string_view>

#include "host/dos/dos_calls.h"

namespace {

using namespace touchlog;

constexpr std::size_t BLOCK = 32 * 1024;
constexpr std::size_t COPY_BLOCK = 16 * 1024;
constexpr std::size_t MAX_LINE = 255;
constexpr std::string_view MARKER = "OPUS UL-";
constexpr std::size_t MARKER_AT = 18;
constexpr std::size_t MARK_AT = 21;
constexpr std::size_t NAME_AT = 28;
constexpr int REFUSED = 1;

std::array<char, BLOCK + MAX_LINE> block;
std::array<char, COPY_BLOCK> copy;
std::size_t copied = 0;

bool flush(DosCalls& calls, std::uint16_t to) {
    const bool written = calls.write(to, copy.data(), static_cast<std::uint16_t>(copied)) ==
                         static_cast<DosResult>(copied);
    copied = 0;
    return written;
}

bool redate(DosCalls& calls, const char* line, std::size_t length) {
    std::array<char, 256> name{};
    std::memcpy(name.data(), line + NAME_AT, length - NAME_AT);
    const DosResult upload =
        calls.open(name.data(), DosAccess::ReadWrite, DosSharing::Compatibility);
    if (upload < 0) {
        return false;
    }
    const auto handle = static_cast<std::uint16_t>(upload);
    char byte;
    const DosResult got = calls.read(handle, &byte, 1);
    calls.seek(handle, 0, DosSeekFrom::Start);
    calls.write(handle, &byte, static_cast<std::uint16_t>(got));
    return calls.close(handle) == 0;
}

// Marks and re-dates a new record, then copies the line and its CR LF.
bool handleLine(DosCalls& calls, std::uint16_t to, char* line, std::size_t length) {
    if (length > NAME_AT && std::memcmp(line + MARKER_AT, MARKER.data(), MARKER.size()) == 0) {
        line[MARK_AT] = 's';
        if (!redate(calls, line, length)) {
            return false;
        }
    }
    if (copied + length + 2 > copy.size() && !flush(calls, to)) {
        return false;
    }
    std::memcpy(copy.data() + copied, line, length);
    std::memcpy(copy.data() + copied + length, "\r\n", 2);
    copied += length + 2;
    return true;
}

}  // namespace

extern "C" int dosMain(const char* tail, unsigned length) {
    DosCalls& calls = dosCalls();
    std::string_view log(tail, length);
    log.remove_prefix(std::min(log.find_first_not_of(' '), log.size()));
    std::array<char, 128> logName{};
    std::array<char, 128> copyName{};
    log.copy(logName.data(), logName.size() - 1);
    const std::size_t stem = log.substr(0, log.find('.') + 1).copy(copyName.data(), 120);
    std::memcpy(copyName.data() + stem, "$$$", 3);

    const DosResult from = calls.open(logName.data(), DosAccess::Read, DosSharing::DenyWrite);
    calls.remove(copyName.data());
    const DosResult to = calls.createNew(copyName.data(), 0);
    if (from < 0 || to < 0) {
        return REFUSED;
    }
    const auto in = static_cast<std::uint16_t>(from);
    const auto out = static_cast<std::uint16_t>(to);
    std::size_t kept = 0;  // the start of a line that the block's end cut, carried to the front
    while (true) {
        const DosResult got = calls.read(in, block.data() + kept, BLOCK);
        if (got < 0) {
            return REFUSED;
        }
        const std::size_t end = kept + static_cast<std::size_t>(got);
        std::size_t start = 0;
        while (const auto* stop =
                   static_cast<char*>(std::memchr(block.data() + start, '\r', end - start))) {
            const std::size_t lineEnd = static_cast<std::size_t>(stop - block.data());
            if (lineEnd + 1 == end && got > 0) {
                break;  // its LF is in the next block
            }
            if (!handleLine(calls, out, block.data() + start, lineEnd - start)) {
                return REFUSED;
            }
            start = lineEnd + 2;
        }
        kept = start < end ? end - start : 0;
        std::memmove(block.data(), block.data() + start, kept);
        if (got == 0) {
            break;
        }
    }
    if ((kept > 0 && !handleLine(calls, out, block.data(), kept)) || !flush(calls, out) ||
        calls.close(in) < 0 || calls.close(out) < 0 || calls.remove(logName.data()) < 0 ||
        calls.rename(copyName.data(), logName.data()) < 0) {
        return REFUSED;
    }
    return 0;
}
