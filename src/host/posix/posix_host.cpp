#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "failure/memory_check.h"
#include "host/command_words.h"
#include "host/host.h"
#include "host/posix/capabilities.h"
#include "host/posix/drive_map.h"
#include "host/posix/posix_console.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/posix_host.h"
#include "host/posix/writer_watch.h"

namespace touchlog {
namespace {

constexpr uid_t SUPERUSER = 0;
constexpr int FIRST_FREE_DESCRIPTOR = 3;  // past standard input, output and error
constexpr const char* NOWHERE = "/dev/null";

// Started with standard descriptors closed, the run's own files would become standard input,
// output or error, and the failure line would be written into one of them. Each closed one is
// taken by /dev/null first.
void reserveStandardDescriptors() {
    while (true) {
        const int fd = ::open(NOWHERE, O_RDWR);
        if (fd < 0) {
            // The run cannot be kept apart from the standard streams, and with one of them closed
            // there may be nowhere to say so: the exit status has to tell.
            std::_Exit(static_cast<int>(FailureNumber::InternalError));
        }
        if (fd >= FIRST_FREE_DESCRIPTOR) {
            ::close(fd);  // /dev/null, only opened to find the first free descriptor
            return;
        }
    }
}

// The sysop's map of DOS drives, from the environment; none where the variable is unset or
// empty. A map that cannot be read ends the run before anything is opened: names walked without
// it could lead elsewhere than the board meant.
std::optional<DriveMap> driveMapFromEnvironment() {
    const char* const text = std::getenv(DRIVE_MAP_VARIABLE.data());
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    return withMemoryCheck(Location::DriveMap, [&] {
        std::string_view bad;
        std::optional<DriveMap> drives = parseDriveMap(text, bad);
        if (!drives) {
            std::string aside(DRIVE_MAP_VARIABLE);
            aside += ": ";
            aside += bad;
            raiseFailure(FailureNumber::BadFileName, Location::DriveMap, Cause::None, aside);
        }
        return drives;
    });
}

}  // namespace

Console& startHost() {
    reserveStandardDescriptors();
    // A closed standard error must not kill the run before the log is safe; the console gives
    // up quietly instead. A file-size limit is a full disk, told by the write that met it.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    prepareForLeaseBreaks();
    return posixConsole();
}

Host openHost(int argc, char** argv) {
    return openPosixHost(argc, argv, systemCalls());
}

Host openPosixHost(int argc, char** argv, PosixCalls& calls) {
    // Root gives its powers up once it acts as the log's owner. Any other user's run has no use
    // for powers that its user lacks, and with them a record could reach past that user's rights.
    if (::geteuid() != SUPERUSER) {
        dropCapabilities(calls, Location::PowersAtStart);
    }
    std::optional<DriveMap> drives = driveMapFromEnvironment();
    Host host{.commandTail = {}, .files = withMemoryCheck(Location::RunSetup, [&] {
                                     return makePosixFileSystem(calls, std::move(drives));
                                 })};
    // The shell has already split what was typed.
    host.commandTail = withMemoryCheck(Location::CommandText, [&] {
        return joinCommandWords(std::span(argv, static_cast<std::size_t>(argc)).subspan(1));
    });
    return host;
}

}  // namespace touchlog
