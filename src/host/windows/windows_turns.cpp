#include "host/windows/windows_turns.h"

#include <cstdio>

#include "host/windows/windows_errors.h"
#include "host/windows/windows_names.h"

namespace touchlog {
namespace {

// Runs of every session (a scheduled task, a sysop's console) meet in the global namespace; a
// user without the right to make names there still meets the runs of its own session.
constexpr const char* NAMESPACES[] = {"Global\\", "Local\\"};

}  // namespace

HANDLE takeFolderTurn(const std::string& name, std::chrono::seconds bound,
                      const std::function<void()>& waiting, Location location) {
    const HANDLE folder = CreateFileA(folderOf(name).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        // A folder that cannot be reached holds no copy: the steps that need it say why, as on
        // the other hosts. Anything else is the system's trouble, told here.
        const FailureNumber number =
            failureNumberFor(faultForWindowsError(GetLastError(), location));
        if (number != FailureNumber::FileNotFound && number != FailureNumber::PathNotFound &&
            number != FailureNumber::PathFileAccessError) {
            raiseLastError(location);
        }
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION identity;
    const bool known = GetFileInformationByHandle(folder, &identity);
    CloseHandle(folder);  // only looked at
    if (!known) {
        return nullptr;
    }
    HANDLE turn = nullptr;
    for (const char* space : NAMESPACES) {
        char mutexName[96];
        std::snprintf(mutexName, sizeof mutexName, "%stouchlog-turn-%08lx-%08lx%08lx", space,
                      identity.dwVolumeSerialNumber, identity.nFileIndexHigh,
                      identity.nFileIndexLow);
        turn = CreateMutexA(nullptr, FALSE, mutexName);
        if (turn != nullptr) {
            break;
        }
    }
    if (turn == nullptr) {
        raiseLastError(location);
    }
    DWORD waited = WaitForSingleObject(turn, 0);
    if (waited == WAIT_TIMEOUT) {
        waiting();
        waited =
            WaitForSingleObject(turn, static_cast<DWORD>(std::chrono::milliseconds(bound).count()));
    }
    // An owner that ended without letting go leaves the mutex abandoned, and so the turn free.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        return turn;
    }
    CloseHandle(turn);
    if (waited == WAIT_TIMEOUT) {
        raiseFailure(FailureNumber::InternalError, location, Cause::AnotherRun,
                     "waited " + std::to_string(bound.count()) + " seconds for it");
    }
    raiseLastError(location);
}

void endFolderTurn(HANDLE turn) {
    if (turn != nullptr) {
        ReleaseMutex(turn);
        CloseHandle(turn);
    }
}

}  // namespace touchlog
