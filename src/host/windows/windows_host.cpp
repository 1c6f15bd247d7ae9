#include <windows.h>

#include <string>

#include "failure/memory_check.h"
#include "host/host.h"
#include "host/windows/windows_console.h"
#include "host/windows/windows_file_system.h"

namespace touchlog {
namespace {

// The raw command line less the program's name, as DOS handed it over: quotes and blanks stay.
std::wstring commandTailOf(const wchar_t* line) {
    const wchar_t* p = line;
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"') {
            ++p;
        }
        if (*p == L'"') {
            ++p;
        }
    } else {
        while (*p != L'\0' && *p != L' ' && *p != L'\t') {
            ++p;
        }
    }
    return std::wstring(p);
}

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

}  // namespace

Console& startHost() {
    // A drive that is not ready must fail the call at once, never ask the user what to do.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    return windowsConsole();
}

Host openHost(int, char**) {
    return Host{.commandTail = withMemoryCheck(
                    Location::CommandText, [] { return toAnsi(commandTailOf(GetCommandLineW())); }),
                .files = withMemoryCheck(Location::RunSetup, makeWindowsFileSystem)};
}

}  // namespace touchlog
