#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <memory>
#include <string>

#include "failure/memory_check.h"
#include "host/host.h"
#include "host/windows/windows_console.h"
#include "host/windows/windows_file_system.h"

namespace touchlog {
namespace {

// Names in the log are bytes in the ANSI code page; the command line must be in the same one.
std::string toAnsi(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

constexpr char ARGUMENT_SEPARATOR = ' ';

// What CommandLineToArgvW hands out is the caller's to give back with LocalFree.
struct FreeLocal {
    void operator()(wchar_t** words) const { LocalFree(words); }
};

// The words after the program's name as every Windows program splits its command line (quotes
// group blanks, backslashes before a quote escape it), joined with one blank: the text that the
// POSIX host forms from the words the shell split, so "C:\my board\OPUS.LOG" in quotes is one
// name, and several words are one name as DOS gave it.
std::string commandTailOf(const wchar_t* line) {
    int count = 0;
    // Freed also when the words run out of memory on their way into the tail.
    const std::unique_ptr<wchar_t*, FreeLocal> words(CommandLineToArgvW(line, &count));
    std::string tail;
    if (!words) {
        return tail;  // nothing could be split out, as when nothing was typed
    }
    for (int i = 1; i < count; ++i) {
        if (i > 1) {
            tail += ARGUMENT_SEPARATOR;
        }
        tail += toAnsi(words.get()[i]);
    }
    return tail;
}

}  // namespace

Console& startHost() {
    // A drive that is not ready must fail the call at once, never ask the user what to do.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    return windowsConsole();
}

Host openHost(int, char**) {
    return Host{.commandTail = withMemoryCheck(Location::CommandText,
                                               [] { return commandTailOf(GetCommandLineW()); }),
                .files = withMemoryCheck(Location::RunSetup, makeWindowsFileSystem)};
}

}  // namespace touchlog
