#include "host/windows/windows_console.h"

#include <windows.h>

#include "host/screen_console.h"
#include "host/windows/windows_errors.h"

namespace touchlog {
namespace {

constexpr WORD NORMAL_COLOURS =
    FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;  // grey on black
constexpr LineEnds WINDOWS_LINE_ENDS{.screen = "\r\n", .stream = "\r\n", .output = "\r\n"};

// The console screen buffer, through the console API, or standard error.
class WindowsOutlets final : public ConsoleOutlets {
  public:
    ~WindowsOutlets() override {
        if (onScreen_) {
            CloseHandle(handle_);  // a screen only shows what was written; nothing to lose
        }
    }

    bool openScreen() override {
        const HANDLE screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info;
        onScreen_ = screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info);
        if (onScreen_) {
            handle_ = screen;
        } else if (screen != INVALID_HANDLE_VALUE) {
            CloseHandle(screen);  // not a screen after all; nothing was written to it
        }
        return onScreen_;
    }

    void clearScreen() override {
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

    void placeCursor(int row, int column) override {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(handle_, &info)) {
            SetConsoleCursorPosition(handle_,
                                     COORD{static_cast<SHORT>(info.srWindow.Left + column - 1),
                                           static_cast<SHORT>(info.srWindow.Top + row - 1)});
        }
    }

    void send(std::string_view bytes) override {
        while (!bytes.empty() && handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            const DWORD size = static_cast<DWORD>(bytes.size());
            const bool sent = onScreen_
                                  ? WriteConsoleA(handle_, bytes.data(), size, &written, nullptr)
                                  : WriteFile(handle_, bytes.data(), size, &written, nullptr);
            if (!sent || written == 0) {
                return;
            }
            bytes.remove_prefix(written);
        }
    }

    void writeOutput(std::string_view bytes, Location location) override {
        const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        while (!bytes.empty()) {
            DWORD written = 0;
            if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                           nullptr)) {
                raiseLastError(location);
            }
            if (written == 0) {
                raiseFault(diskFullFault(), location);
            }
            bytes.remove_prefix(written);
        }
    }

  private:
    bool onScreen_ = false;
    HANDLE handle_ = GetStdHandle(STD_ERROR_HANDLE);
};

}  // namespace

Console& windowsConsole() {
    static WindowsOutlets outlets;
    static ScreenConsole console(outlets, WINDOWS_LINE_ENDS);
    return console;
}

}  // namespace touchlog
