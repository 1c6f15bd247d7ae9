// Names as the Windows host hands them to the system: bytes of the ANSI code page in, UTF-16 for
// the calls that want it, and never a device's name.
#pragma once

#include <string>
#include <string_view>

#include "failure/failure.h"

namespace touchlog {

/// The name, given in the ANSI code page as names are, in the UTF-16 of Windows' own calls.
std::wstring wideFromAnsi(std::string_view name);

/// The name as a full path, as the system makes it of the current drive and folder; the name
/// itself where the system cannot. Throws std::bad_alloc.
std::string fullPathOf(const std::string& name);

/// The folder part of a name, as the system would open it: "C:\" of "C:\X", "C:" of "C:X", "."
/// of "X". Throws std::bad_alloc.
std::string folderOf(const std::string& name);

/// The name as Windows is to get it. A name that Windows would hand to a device is refused as
/// access denied before it reaches CreateFile, so no device receives a byte and nothing waits
/// for the keyboard; a name that ends in a separator means a folder and is refused as access
/// denied when the folder is there, as a path that leads nowhere when it is not.
std::string fileName(std::string_view name, Location location);

}  // namespace touchlog
