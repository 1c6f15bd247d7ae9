// LEAVE KB PROGRAM [ARGUMENT...]: runs PROGRAM (a full name: EXEC searches no PATH) with the
// arguments as its command tail, with only KB kilobytes of conventional memory left free for it,
// and ends with its ERRORLEVEL. The memory that it takes is one block, allocated (INT 21h 48h)
// below what is left, so that the largest free block, into which DOS loads the program and the
// copy of its environment, is KB kilobytes. Its own ERRORLEVELs:
//   253  the memory could not be left as asked (less than KB was free)
//   254  DOS refused to run the program (EXEC's error on standard output: 8 is not enough memory)
#include <array>
#include <charconv>
#include <string_view>

#include "host/dos/dos_calls.h"
#include "runtime/dos/dos_start.h"

namespace {

constexpr int CANNOT_LEAVE = 253;
constexpr int CANNOT_RUN = 254;
constexpr std::uint32_t PARAGRAPHS_PER_KB = 64;

struct ExecBlock {
    std::uint16_t environment;  // 0: a copy of this program's
    std::uint16_t tailOffset;
    std::uint16_t tailSegment;
    std::uint16_t fcb1Offset;
    std::uint16_t fcb1Segment;
    std::uint16_t fcb2Offset;
    std::uint16_t fcb2Segment;
};

std::uint16_t dataSegment() {
    std::uint16_t segment;
    asm("mov %%ds, %0" : "=r"(segment));
    return segment;
}

// 48h: the segment of a block of the paragraphs, or on failure the largest block's paragraphs
// negated (BX), as 48h answers with them.
std::int32_t allocate(std::uint32_t paragraphs) {
    std::uint32_t ax = 0x4800;
    std::uint32_t bx = paragraphs;
    bool carry;
    asm volatile(
        "pushl %%ebp\n\t"
        "int $0x21\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx), "=@ccc"(carry)
        :
        : "ecx", "edx", "esi", "edi", "memory");
    return carry ? -static_cast<std::int32_t>(bx & 0xFFFF) : static_cast<std::int32_t>(ax & 0xFFFF);
}

// 4B00h, which keeps nothing of the caller's but CS and IP: ESP is kept in the code segment, and
// the rest on the stack that it gives back. The result is AX, negated on failure.
std::int32_t execute(const char* program, const ExecBlock& block) {
    std::uint32_t ax = 0x4B00;
    bool carry;
    asm volatile(
        "pushl %%ebp\n\t"
        "push %%ds\n\t"
        "push %%es\n\t"
        "movl %%esp, %%cs:leaveSavedStack\n\t"
        "mov %%ss, %%cs:leaveSavedStack + 4\n\t"
        "int $0x21\n\t"
        "cli\n\t"
        "mov %%cs:leaveSavedStack + 4, %%ss\n\t"
        "movl %%cs:leaveSavedStack, %%esp\n\t"
        "sti\n\t"
        "pop %%es\n\t"
        "pop %%ds\n\t"
        "popl %%ebp"
        : "+a"(ax), "=@ccc"(carry)
        : "d"(program), "b"(&block)
        : "ecx", "esi", "edi", "memory");
    return carry ? -static_cast<std::int32_t>(ax & 0xFFFF) : 0;
}

// 4Dh: the child's ERRORLEVEL in AL.
int childLevel() {
    std::uint32_t ax = 0x4D00;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return static_cast<int>(ax & 0xFF);
}

std::string_view nextWord(std::string_view& rest) {
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    const std::string_view word = rest.substr(0, rest.find(' '));
    rest.remove_prefix(word.size());
    return word;
}

}  // namespace

// Where execute keeps ESP and SS: in the code segment, which is the one segment that EXEC's
// return leaves known.
asm(".section .text.leave_saved, \"ax\", @progbits\n"
    "leaveSavedStack:\n"
    "    .long 0\n"
    "    .word 0\n");

extern "C" int dosMain(const char* tail, unsigned length) {
    using namespace touchlog;
    std::string_view rest(tail, length);
    const std::string_view kilobytes = nextWord(rest);
    const std::string_view program = nextWord(rest);
    std::uint32_t leave = 0;
    std::from_chars(kilobytes.data(), kilobytes.data() + kilobytes.size(), leave);

    // What the child gets: the rest of the tail as its own, a length byte first, a CR last.
    static std::array<char, 129> childTail{};
    childTail[0] = static_cast<char>(rest.size());
    rest.copy(childTail.data() + 1, rest.size());
    childTail[1 + rest.size()] = '\r';
    static std::array<char, 80> name{};
    program.copy(name.data(), std::min(program.size(), name.size() - 1));
    static std::array<char, 40> emptyFcb{};

    const std::int32_t largest = -allocate(0xFFFF);
    const std::uint32_t wanted = leave * PARAGRAPHS_PER_KB;
    if (static_cast<std::uint32_t>(largest) < wanted + 1) {
        return CANNOT_LEAVE;
    }
    // One paragraph more for the control block that the free rest gets.
    const std::uint32_t taken = static_cast<std::uint32_t>(largest) - wanted - 1;
    if (taken > 0 && allocate(taken) < 0) {
        return CANNOT_LEAVE;
    }
    const std::uint16_t segment = dataSegment();
    const auto offsetOf = [](const void* pointer) {
        return static_cast<std::uint16_t>(reinterpret_cast<std::uint32_t>(pointer));
    };
    const ExecBlock block{0,       offsetOf(childTail.data()), segment, offsetOf(emptyFcb.data()),
                          segment, offsetOf(emptyFcb.data()),  segment};
    const std::int32_t refused = execute(name.data(), block);
    if (refused < 0) {
        char digits[8];
        const char* end = std::to_chars(digits, digits + sizeof digits, -refused).ptr;
        dosCalls().write(STANDARD_OUTPUT, "EXEC refused: ", 14);
        dosCalls().write(STANDARD_OUTPUT, digits, static_cast<std::uint16_t>(end - digits));
        dosCalls().write(STANDARD_OUTPUT, "\r\n", 2);
        return CANNOT_RUN;
    }
    return childLevel();
}
