// What every file system promises (host/file_system.h), as a table of cases run by a small
// harness of the suite's own, which needs nothing beyond what the program itself needs, so that
// it runs on every host: the tests' fake, and each host's own file system on real files. A case
// that passes on one and fails on another is a file system that does not keep the contract.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/console.h"
#include "host/file_system.h"

namespace touchlog::contract {

/// Files put in place, and looked at, behind the file system's back, in a scratch folder that is
/// the current folder while the board lives.
class Board {
  public:
    virtual ~Board() = default;
    virtual FileSystem& files() = 0;
    virtual void put(std::string_view name, std::string_view bytes) = 0;
    virtual void makeReadOnly(std::string_view name) = 0;
    /// The file's bytes, or nothing where there is no file of that name.
    virtual std::optional<std::string> bytesOf(std::string_view name) = 0;
};

/// The checks of one case: each one that does not hold is told on the console.
class Checks {
  public:
    Checks(Console& console, std::string_view board) : console_(console), board_(board) {}

    void startCase(std::string_view name) { case_ = name; }
    /// Tells of the check, by what it says, where it does not hold.
    void that(bool holds, std::string_view what);
    int failed() const { return failed_; }
    int passed() const { return passed_; }

  private:
    Console& console_;
    std::string_view board_;
    std::string_view case_;
    int failed_ = 0;
    int passed_ = 0;
};

/// Runs every case on a fresh board from `makeBoard` each, tells of each check that failed and
/// of the count on the console's standard output, and returns the number of checks that failed.
int runContract(std::unique_ptr<Board> (*makeBoard)(), std::string_view boardName,
                Console& console);

}  // namespace touchlog::contract
