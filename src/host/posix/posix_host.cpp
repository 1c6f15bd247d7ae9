#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "failure/memory_check.h"
#include "host/host.h"
#include "host/posix/posix_console.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/writer_watch.h"

namespace touchlog {
namespace {

constexpr char ARGUMENT_SEPARATOR = ' ';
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

// The shell has already split what was typed; joining the words with single blanks gives back
// the text after the program's name as DOS would have handed it over.
Host openHost(int argc, char** argv) {
    Host host{.commandTail = {}, .files = withMemoryCheck(Location::RunSetup, makePosixFileSystem)};
    withMemoryCheck(Location::CommandText, [&] {
        for (int i = 1; i < argc; ++i) {
            if (i > 1) {
                host.commandTail += ARGUMENT_SEPARATOR;
            }
            host.commandTail += argv[i];
        }
    });
    return host;
}

}  // namespace touchlog
