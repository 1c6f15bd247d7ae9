#include "report.h"

#include <charconv>

namespace touchlog::proof {

void Report::begin(int number, std::string_view name) {
    number_ = number;
    name_ = name;
    currentFailed_ = false;
    ++checks_;
}

bool Report::expect(bool condition, std::string_view what, std::int64_t caseNumber) {
    if (!condition) {
        fail(what, caseNumber);
        write("\r\n");
    }
    return condition;
}

bool Report::expectEqual(std::string_view what, std::int64_t got, std::int64_t expected,
                         std::int64_t caseNumber) {
    if (got != expected) {
        fail(what, caseNumber);
        write(" is ");
        write(got);
        write(", expected ");
        write(expected);
        write("\r\n");
    }
    return got == expected;
}

bool Report::expectEqual(std::string_view what, std::string_view got, std::string_view expected,
                         std::int64_t caseNumber) {
    if (got != expected) {
        fail(what, caseNumber);
        write(" is \"");
        write(got);
        write("\", expected \"");
        write(expected);
        write("\"\r\n");
    }
    return got == expected;
}

void Report::line(std::string_view first, std::string_view second, std::string_view third) {
    write(first);
    write(second);
    write(third);
    write("\r\n");
}

void Report::line(std::string_view first, std::int64_t number, std::string_view third) {
    write(first);
    write(number);
    write(third);
    write("\r\n");
}

void Report::fail(std::string_view what, std::int64_t caseNumber) {
    if (!currentFailed_) {
        currentFailed_ = true;
        ++failures_;
        if (firstFailed_ == 0) {
            firstFailed_ = number_;
        }
    }
    write("FAIL ");
    write(number_);
    write(" ");
    write(name_);
    write(": ");
    write(what);
    if (caseNumber != NO_CASE) {
        write(", case ");
        write(caseNumber);
    }
}

void Report::write(std::string_view text) {
    calls_.write(STANDARD_OUTPUT, text.data(), static_cast<std::uint16_t>(text.size()));
}

void Report::write(std::int64_t number) {
    char digits[24];
    const char* const end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace touchlog::proof
