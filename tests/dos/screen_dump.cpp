// SCRDUMP FILE: writes the text screen that the last program left to FILE, for tests of what it
// drew: 25 lines, each the characters of a row with its trailing blanks cut, CR LF, then the line
// "cursor ROW,COLUMN" (from 1, as the console counts). The page is read from video memory itself,
// B800:0000 (B000:0000 in the monochrome mode 7), two bytes a cell, the character first.
#include <array>
#include <charconv>
#include <string_view>

#include "host/dos/dos_calls.h"
#include "runtime/dos/dos_start.h"

namespace {

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;
constexpr std::uint16_t COLOUR_TEXT = 0xB800;
constexpr std::uint16_t MONOCHROME_TEXT = 0xB000;
constexpr std::uint8_t MONOCHROME_MODE = 7;

using Cells = std::array<std::uint16_t, ROWS * COLUMNS>;

std::uint8_t videoMode() {
    std::uint32_t ax = 0x0F00;
    std::uint32_t bx = 0;
    asm volatile(
        "pushl %%ebp\n\t"
        "int $0x10\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx)
        :
        : "memory", "cc");
    return static_cast<std::uint8_t>(ax);
}

// REP MOVSW from the video segment, DS pointing there for the copy alone.
void copyPage(std::uint16_t segment, Cells& cells) {
    std::uint16_t* to = cells.data();
    std::uint32_t count = cells.size();
    asm volatile(
        "push %%ds\n\t"
        "mov %%ax, %%ds\n\t"
        "xorl %%esi, %%esi\n\t"
        "rep movsw\n\t"
        "pop %%ds"
        : "+D"(to), "+c"(count)
        : "a"(segment)
        : "esi", "memory");
}

std::string_view nameIn(std::string_view tail) {
    const std::size_t start = tail.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view()
                                           : tail.substr(start, tail.find(' ', start) - start);
}

}  // namespace

extern "C" int dosMain(const char* tail, unsigned length) {
    using namespace touchlog;
    DosCalls& calls = dosCalls();
    static Cells cells;  // larger than the stack
    copyPage(videoMode() == MONOCHROME_MODE ? MONOCHROME_TEXT : COLOUR_TEXT, cells);
    const std::uint16_t cursor = calls.cursorPosition();

    std::array<char, 13> name{};
    const std::string_view given = nameIn({tail, length});
    if (given.empty() || given.size() >= name.size()) {
        return 1;
    }
    given.copy(name.data(), given.size());
    calls.remove(name.data());
    const DosResult handle = calls.createNew(name.data(), 0);
    if (handle < 0) {
        return 2;
    }
    const auto file = static_cast<std::uint16_t>(handle);
    std::array<char, COLUMNS + 2> line;
    for (int row = 0; row < ROWS; ++row) {
        int end = 0;
        for (int column = 0; column < COLUMNS; ++column) {
            line[static_cast<std::size_t>(column)] =
                static_cast<char>(cells[static_cast<std::size_t>(row * COLUMNS + column)]);
            if (line[static_cast<std::size_t>(column)] != ' ') {
                end = column + 1;
            }
        }
        line[static_cast<std::size_t>(end)] = '\r';
        line[static_cast<std::size_t>(end) + 1] = '\n';
        calls.write(file, line.data(), static_cast<std::uint16_t>(end + 2));
    }
    char text[24] = "cursor ";
    char* at = std::to_chars(text + 7, text + sizeof text, (cursor >> 8) + 1).ptr;
    *at++ = ',';
    at = std::to_chars(at, text + sizeof text, (cursor & 0xFF) + 1).ptr;
    *at++ = '\r';
    *at++ = '\n';
    calls.write(file, text, static_cast<std::uint16_t>(at - text));
    return calls.close(file) == 0 ? 0 : 3;
}
