// The console of a Windows host: the console screen buffer, or standard error without one.
#pragma once

#include <memory>

#include "host/console.h"

namespace touchlog {

/// The screen is drawn through the console API on CONOUT$, so redirecting standard output
/// changes nothing. Without a console the text goes to standard error as plain lines ending in
/// CR LF. The console is opened at the first use.
std::unique_ptr<Console> makeWindowsConsole();

}  // namespace touchlog
