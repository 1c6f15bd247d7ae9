// The system calls through which the POSIX host walks names, passed on to the host's own with one
// of them made to fail: the way to see what the real program does when any single step of a walk
// goes wrong.
#pragma once

#include <cstddef>
#include <memory>

#include "host/posix/walk_calls.h"

namespace touchlog::testing {

struct WalkFaultPlan {
    std::size_t call = 0;  // counted from 1; 0 for none
    int errnoValue = 0;    // what the call fails with, without being made
};

/// Every call is logged to the file at callLogPath (made when the first call comes, once the run
/// is under way) as a line "number call file-system-call" before it is made, where the last
/// number is that of the file-system call that the walk is part of.
std::unique_ptr<WalkCalls> makeFaultyWalkCalls(WalkFaultPlan plan, const char* callLogPath);

}  // namespace touchlog::testing
