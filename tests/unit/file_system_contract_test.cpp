// What every file system promises (host/file_system.h), checked on the fake that the run's tests
// use and on the POSIX host's own, on real files in a scratch folder: a case that passes on one
// and fails on the other is a fake that no longer behaves as the host does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "fake_file_system.h"
#include "host/file_system.h"
#include "host/posix/posix_calls.h"
#include "host/posix/posix_file_system.h"

namespace touchlog {
namespace {

namespace fs = std::filesystem;

constexpr Location AT = Location::LogRead;  // any step: the cases check numbers, not places

/// Files put in place, and looked at, behind the file system's back.
class Board {
  public:
    virtual ~Board() = default;
    virtual FileSystem& files() = 0;
    virtual void put(const std::string& name, const std::string& bytes) = 0;
    virtual void makeReadOnly(const std::string& name) = 0;
    /// The file's bytes, or nothing where there is no file of that name.
    virtual std::optional<std::string> bytesOf(const std::string& name) = 0;
};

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

// The current folder while it lives.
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
    void put(const std::string& name, const std::string& bytes) override {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    void makeReadOnly(const std::string& name) override { ::chmod(name.c_str(), 0444); }
    std::optional<std::string> bytesOf(const std::string& name) override {
        std::ifstream file(name, std::ios::binary);
        if (!file) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

  private:
    fs::path previous_;
    fs::path folder_;
    std::unique_ptr<FileSystem> files_;
};

using MakeBoard = std::function<std::unique_ptr<Board>()>;

class FileSystemContract : public ::testing::TestWithParam<MakeBoard> {
  protected:
    void SetUp() override { board_ = GetParam()(); }
    void TearDown() override {
        files().closeAll(AT);
        board_.reset();
    }

    Board& board() { return *board_; }
    FileSystem& files() { return board_->files(); }

    std::string read(FileHandle file, std::size_t size) {
        std::string bytes(size, '\0');
        bytes.resize(files().read(file, bytes, AT));
        return bytes;
    }

    // The failure number that the call throws, or none.
    static std::optional<FailureNumber> failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const Failure& failure) {
            return failure.number;
        }
        return std::nullopt;
    }

  private:
    std::unique_ptr<Board> board_;
};

TEST_P(FileSystemContract, TheLogIsOpenedOnlyWhereItIsThereAndMayBeReplaced) {
    board().put("RO.LOG", "x");
    board().makeReadOnly("RO.LOG");
    EXPECT_EQ(failureOf([&] { files().openForReading("NONE.LOG", AT); }),
              FailureNumber::FileNotFound);
    EXPECT_EQ(failureOf([&] { files().openForReading("RO.LOG", AT); }),
              FailureNumber::PathFileAccessError);
    EXPECT_FALSE(board().bytesOf("NONE.LOG"));  // never made
}

TEST_P(FileSystemContract, ReadsGiveTheBytesInOrderAndReadAtLeavesThePosition) {
    board().put("OPUS.LOG", "abcdef");
    const FileHandle log = files().openForReading("OPUS.LOG", AT);
    EXPECT_EQ(read(log, 4), "abcd");
    std::string two(2, '\0');
    EXPECT_EQ(files().readAt(log, two, 1, AT), 2u);
    EXPECT_EQ(two, "bc");
    EXPECT_EQ(read(log, 4), "ef");
    EXPECT_EQ(read(log, 4), "");  // the end is no error
    EXPECT_EQ(files().seekToEnd(log, AT), 6u);
    files().seek(log, 2, AT);
    EXPECT_EQ(read(log, 10), "cdef");
}

TEST_P(FileSystemContract, TheCopyIsMadeWhereMissingKeptWhereThereAndEmptiedOnlyOnRequest) {
    const FileHandle made = files().openTemporary("OPUS.$$$", AT);
    EXPECT_EQ(board().bytesOf("OPUS.$$$"), "");
    writeAll(files(), made, std::string_view("new"), [](std::size_t) { return AT; });
    EXPECT_EQ(board().bytesOf("OPUS.$$$"), "new");
    files().close(made, AT);

    const FileHandle again = files().openTemporary("OPUS.$$$", AT);
    EXPECT_EQ(board().bytesOf("OPUS.$$$"), "new");  // a leftover, as it was
    files().makeEmpty(again, AT);
    EXPECT_EQ(board().bytesOf("OPUS.$$$"), "");

    board().put("RO.$$$", "x");
    board().makeReadOnly("RO.$$$");
    EXPECT_EQ(failureOf([&] { files().openTemporary("RO.$$$", AT); }),
              FailureNumber::PathFileAccessError);
    EXPECT_EQ(board().bytesOf("RO.$$$"), "x");
}

TEST_P(FileSystemContract, AnUploadIsOpenedAsItIsOrMadeEmptyButNeverARunFile) {
    board().put("OPUS.LOG", "log");
    board().put("GAME.ZIP", "0123456789");
    board().put("RO.ZIP", "ro");
    board().makeReadOnly("RO.ZIP");
    const FileHandle log = files().openForReading("OPUS.LOG", AT);

    const std::optional<FileHandle> game = files().openUpload("GAME.ZIP", AT);
    ASSERT_TRUE(game);
    writeExactlyAt(files(), *game, std::string_view("ab"), 3, AT);
    EXPECT_EQ(board().bytesOf("GAME.ZIP"), "012ab56789");  // only those bytes, nothing past

    const std::optional<FileHandle> missing = files().openUpload("NEW.ZIP", AT);
    ASSERT_TRUE(missing);
    EXPECT_EQ(board().bytesOf("NEW.ZIP"), "");

    EXPECT_FALSE(files().openUpload("OPUS.LOG", AT));
    EXPECT_EQ(failureOf([&] { files().openUpload("RO.ZIP", AT); }),
              FailureNumber::PathFileAccessError);
    EXPECT_EQ(board().bytesOf("OPUS.LOG"), "log");
    files().close(log, AT);
}

TEST_P(FileSystemContract, ALookAtAnUploadMakesNothing) {
    board().put("OPUS.LOG", "log");
    board().put("GAME.ZIP", "zip");
    files().openForReading("OPUS.LOG", AT);
    EXPECT_EQ(files().lookAtUpload("GAME.ZIP", AT), UploadLook::Redate);
    EXPECT_EQ(files().lookAtUpload("NEW.ZIP", AT), UploadLook::CreateEmpty);
    EXPECT_EQ(files().lookAtUpload("NEW.ZIP", AT), UploadLook::Redate);  // made by then
    EXPECT_EQ(files().lookAtUpload("OPUS.LOG", AT), UploadLook::RunFile);
    EXPECT_FALSE(board().bytesOf("NEW.ZIP"));
}

TEST_P(FileSystemContract, NamesAndVersionsTellFilesApart) {
    board().put("OPUS.LOG", "log");
    board().put("OTHER.LOG", "log");
    const FileHandle log = files().openForReading("OPUS.LOG", AT);
    EXPECT_TRUE(files().exists("OPUS.LOG", AT));
    EXPECT_FALSE(files().exists("NONE.LOG", AT));
    EXPECT_TRUE(files().isSameFile(log, "OPUS.LOG", AT));
    EXPECT_FALSE(files().isSameFile(log, "OTHER.LOG", AT));
    EXPECT_FALSE(files().isSameFile(log, "NONE.LOG", AT));

    const FileVersion version = files().versionOf(log, AT);
    const FileVersion other = files().versionOf("OTHER.LOG", AT);
    EXPECT_EQ(files().versionOf("OPUS.LOG", AT), version);
    EXPECT_NE(other, version);
    EXPECT_EQ(failureOf([&] { files().versionOf("NONE.LOG", AT); }), FailureNumber::FileNotFound);
    const std::optional<FileHandle> writer = files().openUpload("OTHER.LOG", AT);
    ASSERT_TRUE(writer);
    writeAll(files(), *writer, std::string_view("longer"), [](std::size_t) { return AT; });
    EXPECT_NE(files().versionOf("OTHER.LOG", AT), other);
    EXPECT_EQ(files().versionOf(*writer, AT), files().versionOf("OTHER.LOG", AT));
}

TEST_P(FileSystemContract, ALeftoverIsKeptUnderAFreeNameOnly) {
    board().put("OPUS.$$$", "left");
    board().put("OPUS.$01", "kept before");
    const FileHandle leftover = files().openTemporary("OPUS.$$$", AT);
    EXPECT_FALSE(files().keepUnder(leftover, "OPUS.$$$", "OPUS.$01", AT));
    EXPECT_EQ(board().bytesOf("OPUS.$01"), "kept before");
    EXPECT_TRUE(files().keepUnder(leftover, "OPUS.$$$", "OPUS.$02", AT));
    EXPECT_EQ(board().bytesOf("OPUS.$02"), "left");
    EXPECT_FALSE(board().bytesOf("OPUS.$$$"));
}

TEST_P(FileSystemContract, TheCopyTakesTheLogsPlaceWhole) {
    board().put("OPUS.LOG", "old");
    const FileHandle log = files().openForReading("OPUS.LOG", AT);
    const FileHandle copy = files().openTemporary("OPUS.$$$", AT);
    EXPECT_EQ(failureOf([&] { files().refuseUnlessSolePlainFile(log, log, AT); }),
              FailureNumber::PathFileAccessError);
    files().refuseUnlessSolePlainFile(copy, log, AT);
    writeAll(files(), copy, std::string_view("new"), [](std::size_t) { return AT; });
    files().replace(copy, "OPUS.$$$", log, "OPUS.LOG", AT);
    EXPECT_EQ(board().bytesOf("OPUS.LOG"), "new");
    EXPECT_FALSE(board().bytesOf("OPUS.$$$"));
}

INSTANTIATE_TEST_SUITE_P(, FileSystemContract,
                         ::testing::Values(MakeBoard([] { return std::make_unique<FakeBoard>(); }),
                                           MakeBoard([] {
                                               return std::make_unique<PosixBoard>();
                                           })),
                         [](const ::testing::TestParamInfo<MakeBoard>& info) {
                             return info.index == 0 ? "Fake" : "Posix";
                         });

}  // namespace
}  // namespace touchlog
