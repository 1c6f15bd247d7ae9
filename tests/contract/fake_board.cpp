#include "boards.h"
#include "fake_file_system.h"

namespace touchlog::contract {
namespace {

class FakeBoard final : public Board {
  public:
    FileSystem& files() override { return fake_; }
    void put(const std::string& name, const std::string& bytes) override {
        fake_.files[name].bytes = bytes;
    }
    void makeReadOnly(const std::string& name) override { fake_.files[name].readOnly = true; }
    std::optional<std::string> bytesOf(const std::string& name) override {
        const auto found = fake_.files.find(name);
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
