#include <signal.h>

#include "host/host.h"
#include "host/posix/posix_console.h"
#include "host/posix/posix_file_system.h"

namespace touchlog {

constexpr char ARGUMENT_SEPARATOR = ' ';

// The shell has already split what was typed; joining the words with single blanks gives back
// the text after the program's name as DOS would have handed it over.
Host openHost(int argc, char** argv) {
    // A closed standard error must not kill the run before the log is safe; the console gives
    // up quietly instead.
    ::signal(SIGPIPE, SIG_IGN);
    Host host{.commandTail = {}, .files = makePosixFileSystem(), .console = makePosixConsole()};
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            host.commandTail += ARGUMENT_SEPARATOR;
        }
        host.commandTail += argv[i];
    }
    return host;
}

}  // namespace touchlog
