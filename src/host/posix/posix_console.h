// The console of a POSIX host: the controlling terminal, or standard error where there is none.
#pragma once

#include "host/console.h"

namespace touchlog {

/// On a terminal the screen is drawn with ANSI sequences. Without one (cron, a pipe, CI) the text
/// goes to standard error as plain lines ending in LF, without sequences, so that no failure line
/// is ever lost. The terminal is opened at the first use. There is one console for the whole
/// process; it takes no memory of its own.
Console& posixConsole();

}  // namespace touchlog
