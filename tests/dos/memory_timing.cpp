// MEMTIME: how long the runtime's memcpy and memchr take over 32 KB against plain loops, in BIOS
// ticks (the count at 0040:006Ch, 18.2 a second), each repeated until at least 2 seconds have
// passed. The copy is within one buffer, 1 KB down: the data segment has no room for two blocks
// of 32 KB. The search is for a byte that the block does not hold, so that it reads all of it.
// Writes one line a measurement: "NAME REPETITIONS TICKS MICROSECONDS-EACH".
#include <charconv>
#include <cstring>
#include <string_view>

#include "bios_ticks.h"
#include "host/dos/dos_calls.h"
#include "runtime/dos/dos_start.h"

namespace {

constexpr std::size_t BLOCK = 32 * 1024;
constexpr std::size_t DISTANCE = 1024;
constexpr std::uint32_t LEAST_TICKS = 37;
constexpr std::uint32_t MICROSECONDS_PER_TICK = 54925;

char buffer[BLOCK + DISTANCE];


[[gnu::noinline, clang::no_builtin]] void copyLoop(char* to, const char* from, std::size_t size) {
    for (std::size_t index = 0; index < size; ++index) {
        to[index] = from[index];
    }
}

[[gnu::noinline, clang::no_builtin]] const char* searchLoop(const char* bytes, char value,
                                                            std::size_t size) {
    for (std::size_t index = 0; index < size; ++index) {
        if (bytes[index] == value) {
            return bytes + index;
        }
    }
    return nullptr;
}

void write(std::string_view text) {
    touchlog::dosCalls().write(touchlog::STANDARD_OUTPUT, text.data(),
                               static_cast<std::uint16_t>(text.size()));
}

void write(std::uint64_t number) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// From a tick's start, so that no part of a tick is counted twice.
template <typename Body>
void measure(std::string_view name, Body body) {
    const std::uint32_t before = biosTicks();
    std::uint32_t start;
    while ((start = biosTicks()) == before) {
    }
    std::uint64_t repetitions = 0;
    std::uint32_t elapsed = 0;
    while (elapsed < LEAST_TICKS) {
        body();
        ++repetitions;
        elapsed = biosTicks() - start;
    }
    write(name);
    write(" ");
    write(repetitions);
    write(" ");
    write(elapsed);
    write(" ");
    write(static_cast<std::uint64_t>(elapsed) * MICROSECONDS_PER_TICK / repetitions);
    write("\r\n");
}

}  // namespace

extern "C" int dosMain(const char*, unsigned) {
    std::memset(buffer, 'a', sizeof buffer);
    const char* volatile found = nullptr;
    measure("memcpy", [] { std::memcpy(buffer, buffer + DISTANCE, BLOCK); });
    measure("copy-loop", [] { copyLoop(buffer, buffer + DISTANCE, BLOCK); });
    measure("memchr", [&] { found = static_cast<const char*>(std::memchr(buffer, 'z', BLOCK)); });
    measure("search-loop", [&] { found = searchLoop(buffer, 'z', BLOCK); });
    return found == nullptr ? 0 : 1;
}
