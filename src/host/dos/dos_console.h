// The console of the DOS host: the text screen, through the BIOS, and standard output through
// DOS.
#pragma once

#include "host/console.h"
#include "host/dos/dos_calls.h"

namespace touchlog {

/// The console over the calls; it starts where DOS left the cursor.
Console& dosConsole(DosCalls& calls);

}  // namespace touchlog
