#include "boards.h"
#include "fake_file_system.h"

namespace touchlog::contract {
namespace {

class FakeBoard final : public Board {
  public:
    FileSystem& files() override { return fake_; }
    void put(std::string_view name, std::string_view bytes) override {
        fake_.files[std::string(name)].bytes = bytes;
    }
    void makeReadOnly(std::string_view name) override {
        fake_.files[std::string(name)].readOnly = true;
    }
    std::optional<std::string> bytesOf(std::string_view name) override {
        const auto found = fake_.files.find(std::string(name));
        return found == fake_.files.end() ? std::nullopt : std::optional(found->second.bytes);
    }

  private:
    testing::FakeFileSystem fake_;
};

}  // namespace

std::unique_ptr<Board> makeFakeBoard() {
    return std::make_unique<FakeBoard>();
}

}  // namespace touchlog::contract
