#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "boards.h"
#include "host/posix/posix_calls.h"
#include "host/posix/posix_file_system.h"

namespace touchlog::contract {
namespace {

namespace fs = std::filesystem;

class PosixBoard final : public Board {
  public:
    PosixBoard() : previous_(fs::current_path()) {
        std::string scratch = (fs::temp_directory_path() / "contract_XXXXXX").string();
        if (::mkdtemp(scratch.data()) == nullptr) {
            std::abort();  // no scratch folder, no test
        }
        folder_ = scratch;
        fs::current_path(folder_);
        files_ = makePosixFileSystem(systemCalls(), std::nullopt);
    }
    ~PosixBoard() override {
        files_.reset();
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    FileSystem& files() override { return *files_; }
    void put(std::string_view name, std::string_view bytes) override {
        const int fd =
            ::open(std::string(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 ||
            ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::close(fd) != 0) {
            std::abort();
        }
    }
    void makeReadOnly(std::string_view name) override { ::chmod(std::string(name).c_str(), 0444); }
    std::optional<std::string> bytesOf(std::string_view name) override {
        const int fd = ::open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return std::nullopt;
        }
        std::string bytes;
        char block[4096];
        for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) {
            bytes.append(block, static_cast<std::size_t>(got));
        }
        ::close(fd);
        return bytes;
    }

  private:
    fs::path previous_;
    fs::path folder_;
    std::unique_ptr<FileSystem> files_;
};

}  // namespace

const std::string_view HOST_BOARD_NAME = "posix";

std::unique_ptr<Board> makeHostBoard() {
    return std::make_unique<PosixBoard>();
}

}  // namespace touchlog::contract
