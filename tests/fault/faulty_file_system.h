// A file system that passes every call on to the real one and makes one of them fail: the way to
// see what the real program does when any single step goes wrong.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "host/forwarding_file_system.h"

namespace touchlog::testing {

enum class InjectedFault : std::uint8_t {
    None = 0,
    Dos = 1,              // the call is refused with a DOS error and not made
    DeviceAfterCall = 2,  // the call is made, then a device fault recorded during it wins
    ShortWrite = 3,       // the disk fills: a write takes half of its bytes, later ones none
    KillBefore = 4,       // the process is killed just before the call
    KillAfter = 5,        // the process is killed just after the call
    Append = 6,           // another process appends a line to a file just before the call
    AppendUnwatched = 7,  // the same, with the run told that no program can be watched for
};

struct FaultPlan {
    std::size_t call = 0;  // counted from 1; 0 for none
    InjectedFault kind = InjectedFault::None;
    std::uint16_t code = 0;                         // the DosError or DeviceError
    const char* appendTo = nullptr;                 // the file that Append writes to
    std::optional<std::chrono::seconds> turnBound;  // how long a run waits for its turn
};

/// The line that Append adds.
constexpr std::string_view APPENDED_LINE = "= 22 Dec 05:00:01 OPUS appended during the run\r\n";

/// Every call is logged to callLog as a line "number method location" before it is made, with
/// the descriptor's own writes, so that the log survives a kill. An appending process is started
/// just before its call, and the call is made once the line is written or once the process waits
/// for the run to let go of the log; it is waited for when the file system is destroyed.
std::unique_ptr<FileSystem> makeFaultyFileSystem(std::unique_ptr<FileSystem> real, FaultPlan plan,
                                                 int callLog);

/// The number of the file-system call under way, or of the last one made.
std::size_t fileSystemCallsBegun();

}  // namespace touchlog::testing
