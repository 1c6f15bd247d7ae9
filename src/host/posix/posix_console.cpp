#include "host/posix/posix_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/posix/posix_errors.h"
#include "host/screen_console.h"

namespace touchlog {
namespace {

constexpr const char* TERMINAL_PATH = "/dev/tty";
constexpr std::string_view RESET_COLOURS_HOME_AND_CLEAR = "\x1b[0m\x1b[H\x1b[2J";
// A terminal in raw mode moves down only for LF; the CR takes the cursor to column 1 itself.
constexpr LineEnds POSIX_LINE_ENDS{.screen = "\r\n", .stream = "\n", .output = "\n"};

// The controlling terminal, drawn on with ANSI sequences, or standard error.
class PosixOutlets final : public ConsoleOutlets {
  public:
    ~PosixOutlets() override {
        if (fd_ != STDERR_FILENO) {
            ::close(fd_);  // a terminal only ever shows what was written; nothing to lose
        }
    }

    bool openScreen() override {
        const int terminal = ::open(TERMINAL_PATH, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0) {
            return false;
        }
        fd_ = terminal;
        return true;
    }

    void clearScreen() override { send(RESET_COLOURS_HOME_AND_CLEAR); }

    void placeCursor(int row, int column) override {
        char sequence[32];
        const int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
        send(std::string_view(sequence, static_cast<std::size_t>(length)));
    }

    void send(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void writeOutput(std::string_view bytes, Location location) override {
        while (!bytes.empty()) {
            const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (written < 0) {
                raiseError(-errno, location);
            }
            if (written == 0) {
                raiseFault(diskFullFault(), location);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

  private:
    int fd_ = STDERR_FILENO;
};

}  // namespace

Console& posixConsole() {
    static PosixOutlets outlets;
    static ScreenConsole console(outlets, POSIX_LINE_ENDS);
    return console;
}

}  // namespace touchlog
