// PROOF [READ-ONLY-FILE]: the runtime and the INT 21h calls at work in DOS. Every check runs;
// each failure is a line on standard output, and the ERRORLEVEL is the number of the first check
// that failed (0 when none did). The numbers stay below 77, which the harness keeps for a skip.
// The last lines are the heap's and the stack's use, for measuring.
#include <array>
#include <string_view>

#include "checks.h"
#include "runtime/dos/dos_start.h"
#include "runtime/dos/memory_use.h"

namespace touchlog::proof {
namespace {

struct Check {
    int number;
    std::string_view name;
    CheckFunction run;
};

// In the order run: the heap's check wants the heap as the start left it.
constexpr auto CHECKS = std::to_array<Check>({
    {1, "freed blocks are joined and used again", checkHeapReuse},
    {2, "a struct is thrown and caught by value through destructors", checkThrowByValue},
    {3, "throw; passes the same object on", checkRethrow},
    {4, "catch (...) catches what no clause names", checkCatchAll},
    {5, "a second exception is handled within a handler", checkNestedExceptions},
    {6, "operator new throws std::bad_alloc", checkBadAlloc},
    {7, "the reserve is given back when memory runs out", checkReserveGivenBack},
    {8, "std::string grows", checkStringGrowth},
    {9, "64-bit division", checkDivision},
    {10, "64-bit shifts", checkShifts},
    {11, "memcpy", checkCopies},
    {12, "memmove, overlapping both ways", checkMoves},
    {13, "memset", checkFills},
    {14, "memcmp", checkComparisons},
    {15, "memchr, strlen, strcmp", checkSearches},
    {16, "the memory block ends at the data segment's end", checkMemoryBlock},
    {17, "the INT 24h handler answers fail and records the code", checkCriticalErrorHandler},
    {18, "a call's result and its fault", checkCallResults},
    {19, "createNew refuses an existing file", checkCreateNew},
    {20, "read, write and seek", checkReadWriteSeek},
    {21, "commit and close", checkCommitClose},
    {22, "rename refuses an existing target", checkRename},
    {23, "remove", checkRemove},
    {24, "TRUENAME gives one name for each spelling", checkTrueName},
    {25, "a read-only file is refused for writing", checkReadOnly},
    {26, "a missing folder is path not found", checkMissingFolder},
    {27, "dates, attributes, version, drive and folder", checkStampsAndPlaces},
    {28, "operator new honours an alignment", checkAlignedNew},
    {29, "directory entries, devices and locks", checkEntriesAndDevices},
});

std::string_view firstWord(std::string_view tail) {
    const std::size_t start = tail.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return {};
    }
    tail.remove_prefix(start);
    return tail.substr(0, tail.find(' '));
}

}  // namespace
}  // namespace touchlog::proof

extern "C" int dosMain(const char* tail, unsigned length) {
    using namespace touchlog::proof;
    Context context{touchlog::dosCalls(), firstWord({tail, length})};
    Report report(context.calls);
    for (const Check& check : CHECKS) {
        report.begin(check.number, check.name);
        check.run(report, context);
    }
    if (report.failures() == 0) {
        report.line("PASS ", report.checks(), " checks");
    } else {
        report.line("FAILED ", report.failures(), " checks");
    }
    report.line("heap peak ", static_cast<std::int64_t>(dos::heapPeak()), " bytes");
    report.line("stack peak ", static_cast<std::int64_t>(dos::stackPeak()), " bytes");
    return report.firstFailed();
}
