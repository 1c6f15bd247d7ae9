#include <windows.h>

#include <cstdlib>
#include <string>

#include "boards.h"
#include "host/windows/windows_file_system.h"

namespace touchlog::contract {
namespace {

class WindowsBoard final : public Board {
  public:
    WindowsBoard() {
        char previous[MAX_PATH];
        char temporary[MAX_PATH];
        char scratch[MAX_PATH];
        if (GetCurrentDirectoryA(MAX_PATH, previous) == 0 ||
            GetTempPathA(MAX_PATH, temporary) == 0 ||
            GetTempFileNameA(temporary, "tlc", 0, scratch) == 0 || !DeleteFileA(scratch) ||
            !CreateDirectoryA(scratch, nullptr) || !SetCurrentDirectoryA(scratch)) {
            std::abort();  // no scratch folder, no test
        }
        previous_ = previous;
        folder_ = scratch;
        files_ = makeWindowsFileSystem();
    }
    ~WindowsBoard() override {
        files_.reset();
        SetCurrentDirectoryA(previous_.c_str());
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA((folder_ + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::string path = folder_ + "\\" + found.cFileName;
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(folder_.c_str());
    }
    FileSystem& files() override { return *files_; }
    void put(std::string_view name, std::string_view bytes) override {
        const HANDLE file = CreateFileA(std::string(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        const bool done =
            file != INVALID_HANDLE_VALUE &&
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
        if (file == INVALID_HANDLE_VALUE || !CloseHandle(file) || !done) {
            std::abort();
        }
    }
    void makeReadOnly(std::string_view name) override {
        SetFileAttributesA(std::string(name).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    std::optional<std::string> bytesOf(std::string_view name) override {
        const HANDLE file = CreateFileA(std::string(name).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return std::nullopt;
        }
        std::string bytes;
        char block[4096];
        DWORD got = 0;
        while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) {
            bytes.append(block, got);
        }
        CloseHandle(file);
        return bytes;
    }

  private:
    std::string previous_;
    std::string folder_;
    std::unique_ptr<FileSystem> files_;
};

}  // namespace

const std::string_view HOST_BOARD_NAME = "windows";

std::unique_ptr<Board> makeHostBoard() {
    return std::make_unique<WindowsBoard>();
}

}  // namespace touchlog::contract
