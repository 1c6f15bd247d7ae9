#include "host/posix/posix_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/plain_lines.h"
#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

constexpr const char* TERMINAL_PATH = "/dev/tty";
constexpr std::string_view RESET_COLOURS_HOME_AND_CLEAR = "\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view TERMINAL_NEW_LINE = "\r\n";
constexpr std::string_view STREAM_LINE_END = "\n";

enum class Target { Undecided = 0, Terminal = 1, Stream = 2 };

class PosixConsole final : public Console {
  public:
    ~PosixConsole() override {
        if (target_ == Target::Terminal) {
            ::close(fd_);  // a terminal only ever shows what was written; nothing to lose
        }
    }

    void clearScreen() override {
        if (decideTarget() == Target::Terminal) {
            send(RESET_COLOURS_HOME_AND_CLEAR);
        }
        stream_.cleared();
    }

    void write(std::string_view text) override {
        decideTarget();
        send(text);
        stream_.wrote(text);
    }

    void newLine() override {
        const bool onStream = stream_.newLine();
        if (decideTarget() == Target::Terminal) {
            send(TERMINAL_NEW_LINE);
        } else if (onStream) {
            send(STREAM_LINE_END);
        }
    }

    void placeCursor(int row, int column) override {
        if (decideTarget() == Target::Terminal) {
            char sequence[32];
            const int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
            send(std::string_view(sequence, static_cast<std::size_t>(length)));
        }
    }

    void showNote(std::string_view text) override {
        if (decideTarget() == Target::Terminal) {
            send(text);
            send(TERMINAL_NEW_LINE);
        }
    }

    // A shell's prompt would join a line left open on the terminal, where DOS began its prompt
    // on a new line; a stream only ever holds whole lines.
    void endOutput() override {
        if (stream_.end()) {
            send(target_ == Target::Terminal ? TERMINAL_NEW_LINE : STREAM_LINE_END);
        }
    }

    void writeOutputLine(std::string_view text, Location location) override {
        writeOutput(text, location);
        writeOutput(STREAM_LINE_END, location);
    }

  private:
    static void writeOutput(std::string_view bytes, Location location) {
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

    Target decideTarget() {
        if (target_ == Target::Undecided) {
            fd_ = ::open(TERMINAL_PATH, O_WRONLY | O_NOCTTY | O_CLOEXEC);
            target_ = fd_ >= 0 ? Target::Terminal : Target::Stream;
            if (target_ == Target::Stream) {
                fd_ = STDERR_FILENO;
            }
        }
        return target_;
    }

    // The screen cannot fail the run: what does not get through is given up.
    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    Target target_ = Target::Undecided;
    int fd_ = -1;
    PlainLines stream_;
};

}  // namespace

Console& posixConsole() {
    static PosixConsole console;
    return console;
}

}  // namespace touchlog
