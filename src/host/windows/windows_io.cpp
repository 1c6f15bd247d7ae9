#include "host/windows/windows_io.h"

#include <algorithm>

#include "host/windows/windows_errors.h"

namespace touchlog {
namespace {

constexpr DWORD LARGEST_WRITE = 1u << 30;

OVERLAPPED overlappedAt(std::uint64_t position) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    return at;
}

std::uint64_t positionOf(HANDLE file, Location location) {
    LARGE_INTEGER position;
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT)) {
        raiseLastError(location);
    }
    return static_cast<std::uint64_t>(position.QuadPart);
}

// The request's bytes, at the position an OVERLAPPED names, or at the file's position.
std::size_t readOnce(HANDLE file, std::span<char> buffer, OVERLAPPED* at, Location location) {
    DWORD received = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &received, at) &&
        GetLastError() != ERROR_HANDLE_EOF) {
        raiseLastError(location);
    }
    return received;
}

std::size_t writeOnce(HANDLE file, std::span<const char> bytes, OVERLAPPED* at, Location location) {
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), LARGEST_WRITE));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), asked, &written, at)) {
        raiseLastError(location);
    }
    return written;
}

// A handle opened for synchronous use reads and writes at the position that an OVERLAPPED names,
// which then becomes the file's position too: the position is put back afterwards.
template <typename Request>
std::size_t keepingPosition(HANDLE file, std::uint64_t position, Location location,
                            const Request& request) {
    const std::uint64_t kept = positionOf(file, location);
    OVERLAPPED at = overlappedAt(position);
    const std::size_t done = request(&at);
    seekTo(file, kept, location);
    return done;
}

}  // namespace

std::size_t readFrom(HANDLE file, std::span<char> buffer, Location location) {
    return readOnce(file, buffer, nullptr, location);
}

std::size_t readFromAt(HANDLE file, std::span<char> buffer, std::uint64_t position,
                       Location location) {
    return keepingPosition(file, position, location, [&](OVERLAPPED* at) {
        return readOnce(file, buffer, at, location);
    });
}

std::size_t writeTo(HANDLE file, std::span<const char> bytes, Location location) {
    return writeOnce(file, bytes, nullptr, location);
}

std::size_t writeToAt(HANDLE file, std::span<const char> bytes, std::uint64_t position,
                      Location location) {
    return keepingPosition(file, position, location, [&](OVERLAPPED* at) {
        return writeOnce(file, bytes, at, location);
    });
}

void seekTo(HANDLE file, std::uint64_t position, Location location) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(file, distance, nullptr, FILE_BEGIN)) {
        raiseLastError(location);
    }
}

std::uint64_t seekToEndOf(HANDLE file, Location location) {
    LARGE_INTEGER end;
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END)) {
        raiseLastError(location);
    }
    return static_cast<std::uint64_t>(end.QuadPart);
}

void stampNow(HANDLE file, Location location) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    if (!SetFileTime(file, nullptr, nullptr, &now)) {
        raiseLastError(location);
    }
}

}  // namespace touchlog
