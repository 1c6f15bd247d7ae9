// The POSIX host's system calls, passed on to the host's own with one of them made to fail: the
// way to see what the real program does when any single call goes wrong.
#pragma once

#include <cstddef>
#include <memory>

#include "host/posix/posix_calls.h"

namespace touchlog::testing {

struct CallFaultPlan {
    std::size_t call = 0;  // counted from 1; 0 for none
    int errnoValue = 0;    // what the call fails with, without being made
};

/// Every call is logged to the file at callLogPath (made when the first call comes) as a line
/// "number call file-system-call" before it is made, where the last number is that of the
/// file-system call that it is part of (0 before the run's first).
std::unique_ptr<PosixCalls> makeFaultyPosixCalls(CallFaultPlan plan, const char* callLogPath);

}  // namespace touchlog::testing
