// The DOS host's board: the current folder, which the harness (tests/dos/dosbox_run.sh) makes a
// drive of its own. DOSBox takes no read-only attribute from a program (4301h says it did and
// does nothing), so the harness puts in the read-only files that the cases ask for, with the
// bytes that they ask for, protected on its host; put() leaves such a file as it is, and
// makeReadOnly() sets the attribute, which real DOS honours. What a case made is removed when
// its board goes; what was there before, the harness's files, stays.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "boards.h"
#include "host/dos/dos_calls.h"
#include "host/dos/dos_file_system.h"
#include "runtime/dos/program_end.h"

namespace touchlog::contract {
namespace {

constexpr std::size_t FOUND_NAME_AT = 0x1E;
constexpr std::uint16_t FILES_ONLY = HiddenAttribute | SystemAttribute | ReadOnlyAttribute;

// The names of the files in the current folder (as many as a case makes, and the harness's), by
// 4Eh and 4Fh over a transfer area of the board's own, in fixed room: the suite's code must fit
// DOS's 64 KB.
using Name = std::array<char, 13>;
struct Names {
    std::array<Name, 48> names{};
    std::size_t count = 0;

    bool has(const Name& name) const {
        return std::find(names.begin(), names.begin() + count, name) != names.begin() + count;
    }
};

Names filesHere() {
    static std::array<char, 43> area;
    Names found;
    std::uint32_t ax = 0x1A00;
    asm volatile("int $0x21" : "+a"(ax) : "d"(area.data()) : "memory", "cc");
    static const char pattern[] = "*.*";
    bool carry;
    ax = 0x4E00;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(carry)
                 : "c"(static_cast<std::uint32_t>(FILES_ONLY)), "d"(pattern)
                 : "memory");
    while (!carry && found.count < found.names.size()) {
        // The name ends at its zero byte; what follows in the area is the last search's.
        const char* name = &area[FOUND_NAME_AT];
        std::copy(name, std::find(name, name + sizeof(Name) - 1, '\0'),
                  found.names[found.count++].begin());
        ax = 0x4F00;
        asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : : "memory");
    }
    return found;
}

class DosBoard final : public Board {
  public:
    DosBoard() : before_(filesHere()), files_(makeDosFileSystem(dosCalls())) {}
    ~DosBoard() override {
        files_.reset();
        DosCalls& calls = dosCalls();
        const Names now = filesHere();
        for (std::size_t at = 0; at < now.count; ++at) {
            if (!before_.has(now.names[at])) {
                calls.setAttributes(now.names[at].data(), 0);
                calls.remove(now.names[at].data());
            }
        }
    }
    FileSystem& files() override { return *files_; }
    void put(std::string_view name, std::string_view bytes) override {
        if (bytesOf(name) == bytes) {
            return;  // the harness's read-only file, or one that holds the bytes already
        }
        DosCalls& calls = dosCalls();
        const std::string path(name);
        calls.remove(path.c_str());
        const DosResult file = calls.createNew(path.c_str(), 0);
        if (file < 0) {
            dos::endAbnormally("the board could not put a file in place");
        }
        const auto handle = static_cast<std::uint16_t>(file);
        const DosResult written =
            calls.write(handle, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
        if (calls.close(handle) < 0 || written != static_cast<DosResult>(bytes.size())) {
            dos::endAbnormally("the board could not put a file in place");
        }
    }
    void makeReadOnly(std::string_view name) override {
        dosCalls().setAttributes(std::string(name).c_str(), ReadOnlyAttribute);
    }
    std::optional<std::string> bytesOf(std::string_view name) override {
        DosCalls& calls = dosCalls();
        const DosResult file =
            calls.open(std::string(name).c_str(), DosAccess::Read, DosSharing::DenyNone);
        if (file < 0) {
            return std::nullopt;
        }
        std::string bytes;
        std::array<char, 256> block;
        for (DosResult got; (got = calls.read(static_cast<std::uint16_t>(file), block.data(),
                                              block.size())) > 0;) {
            bytes.append(block.data(), static_cast<std::size_t>(got));
        }
        calls.close(static_cast<std::uint16_t>(file));
        return bytes;
    }

  private:
    Names before_;
    std::unique_ptr<FileSystem> files_;
};

}  // namespace

const std::string_view HOST_BOARD_NAME = "dos";

std::unique_ptr<Board> makeHostBoard() {
    return std::make_unique<DosBoard>();
}

}  // namespace touchlog::contract
