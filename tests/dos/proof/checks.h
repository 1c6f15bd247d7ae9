// The checks of the proof, by group; proof_main.cpp numbers them.
#pragma once

#include <string_view>

#include "host/dos/dos_calls.h"
#include "report.h"

namespace touchlog::proof {

struct Context {
    DosCalls& calls;
    std::string_view readOnlyName;  // a file that the host made read-only; empty if none
};

using CheckFunction = void (*)(Report&, Context&);

// exception_checks.cpp
void checkThrowByValue(Report& report, Context& context);
void checkRethrow(Report& report, Context& context);
void checkCatchAll(Report& report, Context& context);
void checkNestedExceptions(Report& report, Context& context);
// memory_checks.cpp
void checkBadAlloc(Report& report, Context& context);
void checkReserveGivenBack(Report& report, Context& context);
void checkStringGrowth(Report& report, Context& context);
void checkAlignedNew(Report& report, Context& context);
void checkHeapReuse(Report& report, Context& context);
// arithmetic_checks.cpp
void checkDivision(Report& report, Context& context);
void checkShifts(Report& report, Context& context);
// memory_function_checks.cpp
void checkCopies(Report& report, Context& context);
void checkMoves(Report& report, Context& context);
void checkFills(Report& report, Context& context);
void checkComparisons(Report& report, Context& context);
void checkSearches(Report& report, Context& context);
// start_checks.cpp
void checkMemoryBlock(Report& report, Context& context);
void checkCriticalErrorHandler(Report& report, Context& context);
void checkCallResults(Report& report, Context& context);
// file_call_checks.cpp
void checkCreateNew(Report& report, Context& context);
void checkReadWriteSeek(Report& report, Context& context);
void checkCommitClose(Report& report, Context& context);
void checkRename(Report& report, Context& context);
void checkRemove(Report& report, Context& context);
void checkTrueName(Report& report, Context& context);
void checkReadOnly(Report& report, Context& context);
void checkMissingFolder(Report& report, Context& context);
void checkStampsAndPlaces(Report& report, Context& context);
void checkEntriesAndDevices(Report& report, Context& context);

}  // namespace touchlog::proof
