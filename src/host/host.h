// What each platform hands the program when it starts: the console, then the text typed after
// the program's name and the file system that the run works through.
#pragma once

#include <memory>
#include <string>

#include "host/console.h"
#include "host/file_system.h"

namespace touchlog {

struct Host {
    std::string commandTail;
    std::unique_ptr<FileSystem> files;
};

/// Readies the process for a run and returns the platform's console. Takes no memory, so that
/// the console can still show that memory ran out; cannot fail.
Console& startHost();

/// Sets up the rest of the platform for a run, from the arguments that main was given. Running
/// out of memory throws failure 14 at the step that needed it.
Host openHost(int argc, char** argv);

}  // namespace touchlog
