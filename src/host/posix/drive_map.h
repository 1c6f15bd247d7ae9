// DOS drives as the board sees them: the sysop's map of drive letters to host folders, in the
// words of DOSBox's mount ("C=/srv/bbs;D=/srv/cdrom"), read from TOUCHLOG_DRIVES.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace touchlog {

constexpr std::string_view DRIVE_MAP_VARIABLE = "TOUCHLOG_DRIVES";
constexpr std::size_t DRIVE_COUNT = 26;  // A to Z

/// The folder of each drive, from A; empty for a drive that the map does not name.
struct DriveMap {
    std::array<std::string, DRIVE_COUNT> folders;
};

/// The drive that a DOS name begins with, as in C:\FILES or c:FILES, counted from 0 for A.
std::optional<std::size_t> driveOf(std::string_view name);

/// "C:" for drive 2, as a name writes it.
std::string_view driveName(std::size_t drive);

/// Reads entries of a letter in either case, "=" and an absolute folder, separated by ";" (an
/// empty entry is passed over). Nothing, with `bad` the entry, when an entry is not of that form
/// or names a drive a second time. Throws std::bad_alloc.
std::optional<DriveMap> parseDriveMap(std::string_view text, std::string_view& bad);

}  // namespace touchlog
