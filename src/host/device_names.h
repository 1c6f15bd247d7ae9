// Names that DOS and Windows take for devices rather than disk files, wherever they stand in a path.
#pragma once

#include <string_view>

namespace touchlog {

/// True for CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 (and with the superscript digits 1 to
/// 3), CONIN$ and CONOUT$ as the last part of a path, in any case, with or without an extension or
/// a colon; for any name in the device namespace (\\.\, //./, \??\ and \\?\ but for a drive path
/// \\?\C:\... or a network path \\?\UNC\...); and for the named pipes and mailslots of a server
/// (\\server\PIPE\...). The name is in UTF-8. Such a name is never opened as a file, so that no
/// device and no pipe server sees a client.
bool isDeviceName(std::string_view name);

}  // namespace touchlog
