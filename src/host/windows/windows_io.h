// The bytes of an open file on Windows: reads, writes and the position, each one request of the
// handle's, and each refusal thrown as its Failure at the location.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "failure/failure.h"

namespace touchlog {

/// Reads up to the buffer's size at the position, which moves on; fewer, or none, at the end.
std::size_t readFrom(HANDLE file, std::span<char> buffer, Location location);

/// Reads up to the buffer's size at `position`, leaving the file's position as it was.
std::size_t readFromAt(HANDLE file, std::span<char> buffer, std::uint64_t position,
                       Location location);

/// Writes the bytes, as many as one request takes, at the position, which moves on; returns how
/// many were taken.
std::size_t writeTo(HANDLE file, std::span<const char> bytes, Location location);

/// The same at `position`, leaving the file's position as it was.
std::size_t writeToAt(HANDLE file, std::span<const char> bytes, std::uint64_t position,
                      Location location);

/// Moves the position to `position` bytes from the start.
void seekTo(HANDLE file, std::uint64_t position, Location location);

/// Moves the position to the end and returns the file's size.
std::uint64_t seekToEndOf(HANDLE file, Location location);

/// Gives the file the current time as its date of last change.
void stampNow(HANDLE file, Location location);

}  // namespace touchlog
