// The console of a Windows host: the console screen buffer, or standard error without one.
#pragma once

#include "host/console.h"

namespace touchlog {

/// The screen is drawn through the console API on CONOUT$, so redirecting standard output
/// changes nothing. Without a console the text goes to standard error as plain lines ending in
/// CR LF. The console is opened at the first use. There is one console for the whole process; it
/// takes no memory of its own.
Console& windowsConsole();

}  // namespace touchlog
