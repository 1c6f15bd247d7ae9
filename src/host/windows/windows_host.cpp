#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <memory>
#include <ranges>
#include <span>
#include <string>

#include "failure/memory_check.h"
#include "host/command_words.h"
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

// What CommandLineToArgvW hands out is the caller's to give back with LocalFree.
struct FreeLocal {
    void operator()(wchar_t** words) const { LocalFree(words); }
};

// The words after the program's name as every Windows program splits its command line (quotes
// group blanks, backslashes before a quote escape it), joined again: "C:\my board\OPUS.LOG" in
// quotes is one name.
std::string commandTailOf(const wchar_t* line) {
    int count = 0;
    // Freed also when the words run out of memory on their way into the tail.
    const std::unique_ptr<wchar_t*, FreeLocal> words(CommandLineToArgvW(line, &count));
    if (!words || count < 1) {
        return {};  // nothing could be split out, as when nothing was typed
    }
    const std::span<wchar_t*> typed(words.get() + 1, static_cast<std::size_t>(count - 1));
    return joinCommandWords(typed | std::views::transform([](const wchar_t* word) {
                                return toAnsi(word);
                            }));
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
