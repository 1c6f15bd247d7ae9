// The proof's report: each check has a number, which is the ERRORLEVEL of a run in which it is
// the first to fail, and a name; a failed expectation writes a line to standard output:
//   FAIL 22 rename refuses an existing target: rename onto an existing file is 0, expected -5
// Where a check goes through a table of cases, the line names the case by its number. Nothing is
// formatted unless an expectation fails: the code has 64 KB in all.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/dos/dos_calls.h"

namespace touchlog::proof {

constexpr std::int64_t NO_CASE = -1;

class Report {
  public:
    explicit Report(DosCalls& calls) : calls_(calls) {}

    void begin(int number, std::string_view name);
    /// Fails the current check unless the condition holds.
    bool expect(bool condition, std::string_view what, std::int64_t caseNumber = NO_CASE);
    /// Fails the current check unless `got` is `expected`: "what is got, expected expected".
    bool expectEqual(std::string_view what, std::int64_t got, std::int64_t expected,
                     std::int64_t caseNumber = NO_CASE);
    bool expectEqual(std::string_view what, std::string_view got, std::string_view expected,
                     std::int64_t caseNumber = NO_CASE);
    /// Writes the parts and a line end to standard output.
    void line(std::string_view first, std::string_view second = {}, std::string_view third = {});
    void line(std::string_view first, std::int64_t number, std::string_view third = {});

    int checks() const { return checks_; }
    int failures() const { return failures_; }
    int firstFailed() const { return firstFailed_; }

  private:
    void fail(std::string_view what, std::int64_t caseNumber);
    void write(std::string_view text);
    void write(std::int64_t number);

    DosCalls& calls_;
    int number_ = 0;
    std::string_view name_;
    bool currentFailed_ = false;
    int checks_ = 0;
    int failures_ = 0;
    int firstFailed_ = 0;
};

}  // namespace touchlog::proof
