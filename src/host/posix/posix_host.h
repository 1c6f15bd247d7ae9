// The POSIX host opened with calls of the caller's choice, as a test opens it.
#pragma once

#include "host/host.h"
#include "host/posix/posix_calls.h"

namespace touchlog {

/// openHost, with every call of the process's readying and of its file system made through
/// `calls`.
Host openPosixHost(int argc, char** argv, PosixCalls& calls);

}  // namespace touchlog
