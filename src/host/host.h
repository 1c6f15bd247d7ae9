// What each platform hands the program when it starts: the text typed after the program's name,
// and the file system and console that the run works through.
#pragma once

#include <memory>
#include <string>

#include "host/console.h"
#include "host/file_system.h"

namespace touchlog {

struct Host {
    std::string commandTail;
    std::unique_ptr<FileSystem> files;
    std::unique_ptr<Console> console;
};

/// Sets up the platform for a run, from the arguments that main was given.
Host openHost(int argc, char** argv);

}  // namespace touchlog
