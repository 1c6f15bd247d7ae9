#include "host/windows/windows_console.h"

#include <windows.h>

#include <string>

#include "host/plain_lines.h"
#include "host/windows/windows_errors.h"

namespace touchlog {
namespace {

constexpr WORD NORMAL_COLOURS =
    FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;  // grey on black
constexpr std::string_view NEW_LINE = "\r\n";

enum class Target { Undecided = 0, Screen = 1, Stream = 2 };

class WindowsConsole final : public Console {
  public:
    ~WindowsConsole() override {
        if (target_ == Target::Screen) {
            CloseHandle(handle_);  // a screen only shows what was written; nothing to lose
        }
    }

    void clearScreen() override {
        if (decideTarget() == Target::Screen) {
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (GetConsoleScreenBufferInfo(handle_, &info)) {
                const DWORD cells = static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y;
                DWORD done = 0;
                FillConsoleOutputCharacterA(handle_, ' ', cells, COORD{0, 0}, &done);
                FillConsoleOutputAttribute(handle_, NORMAL_COLOURS, cells, COORD{0, 0}, &done);
                SetConsoleTextAttribute(handle_, NORMAL_COLOURS);
                SetConsoleCursorPosition(handle_, COORD{0, 0});
            }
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
        if (decideTarget() == Target::Screen || onStream) {
            send(NEW_LINE);
        }
    }

    void placeCursor(int row, int column) override {
        if (decideTarget() == Target::Screen) {
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (GetConsoleScreenBufferInfo(handle_, &info)) {
                SetConsoleCursorPosition(handle_,
                                         COORD{static_cast<SHORT>(info.srWindow.Left + column - 1),
                                               static_cast<SHORT>(info.srWindow.Top + row - 1)});
            }
        }
    }

    void showNote(std::string_view text) override {
        if (decideTarget() == Target::Screen) {
            send(text);
            send(NEW_LINE);
        }
    }

    // What the shell prints next begins a line of its own, on the screen as on a stream.
    void endOutput() override {
        if (stream_.end()) {
            send(NEW_LINE);
        }
    }

    void writeOutputLine(std::string_view text, Location location) override {
        std::string line(text);
        line += NEW_LINE;
        const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        std::string_view rest = line;
        while (!rest.empty()) {
            DWORD written = 0;
            if (!WriteFile(output, rest.data(), static_cast<DWORD>(rest.size()), &written,
                           nullptr)) {
                raiseLastError(location);
            }
            if (written == 0) {
                raiseFault(diskFullFault(), location);
            }
            rest.remove_prefix(written);
        }
    }

  private:
    Target decideTarget() {
        if (target_ == Target::Undecided) {
            handle_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (handle_ != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(handle_, &info)) {
                target_ = Target::Screen;
            } else {
                if (handle_ != INVALID_HANDLE_VALUE) {
                    CloseHandle(handle_);  // not a screen after all; nothing was written to it
                }
                handle_ = GetStdHandle(STD_ERROR_HANDLE);
                target_ = Target::Stream;
            }
        }
        return target_;
    }

    // The screen cannot fail the run: what does not get through is given up.
    void send(std::string_view bytes) {
        while (!bytes.empty() && handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            const DWORD size = static_cast<DWORD>(bytes.size());
            const bool sent = target_ == Target::Screen
                                  ? WriteConsoleA(handle_, bytes.data(), size, &written, nullptr)
                                  : WriteFile(handle_, bytes.data(), size, &written, nullptr);
            if (!sent || written == 0) {
                return;
            }
            bytes.remove_prefix(written);
        }
    }

    Target target_ = Target::Undecided;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    PlainLines stream_;
};

}  // namespace

Console& windowsConsole() {
    static WindowsConsole console;
    return console;
}

}  // namespace touchlog
