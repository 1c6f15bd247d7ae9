// The DOS program's start: the start stub (src/runtime/dos) hands over the command tail, as DOS
// left it in the PSP, and the program that every platform shares takes it from here.
#include <string>
#include <string_view>

#include "failure/memory_check.h"
#include "host/dos/dos_console.h"
#include "host/dos/dos_file_system.h"
#include "host/host.h"
#include "runtime/dos/dos_start.h"

// The entry of src/driver/main.cpp. Built freestanding, main is a function like any other, which
// the start stub reaches through dosMain.
int main(int argc, char** argv);

namespace touchlog {
namespace {

// Commit (68h) and the sharing modes came with DOS 3.3 and 3.0.
constexpr std::uint16_t LEAST_DOS_VERSION = 3 * 256 + 30;

std::string_view commandTail;

}  // namespace

Console& startHost() {
    return dosConsole(dosCalls());
}

Host openHost(int, char**) {
    if (dosCalls().version() < LEAST_DOS_VERSION) {
        raiseFault(dosFault(DosError::InvalidFunction), Location::RunSetup);
    }
    return Host{
        .commandTail =
            withMemoryCheck(Location::CommandText, [] { return std::string(commandTail); }),
        .files = withMemoryCheck(Location::RunSetup, [] { return makeDosFileSystem(dosCalls()); })};
}

}  // namespace touchlog

extern "C" int dosMain(const char* tail, unsigned length) {
    touchlog::commandTail = std::string_view(tail, length);
    return main(0, nullptr);
}
