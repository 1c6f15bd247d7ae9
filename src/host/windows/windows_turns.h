// Runs taking turns in a folder, on Windows: a named mutex of the folder's own identity (its
// volume and file index), which only touchlog's runs open, stands for the lock that the Linux
// host takes on the folder itself.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "failure/failure.h"

namespace touchlog {

/// Waits for the run's turn in the folder of the named file and returns the mutex that it owns
/// until it is released and closed; nullptr where the folder cannot be opened, which the steps
/// that need it report. Where another run owns it, calls `waiting` once and waits for at most
/// `bound`, then throws failure 51 (cause: another run). Throws std::bad_alloc.
HANDLE takeFolderTurn(const std::string& name, std::chrono::seconds bound,
                      const std::function<void()>& waiting, Location location);

/// Ends the turn that takeFolderTurn began.
void endFolderTurn(HANDLE turn);

}  // namespace touchlog
