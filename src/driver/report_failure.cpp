#include "driver/report_failure.h"

#include <charconv>

namespace touchlog {

NumberField numberField(std::int64_t value) {
    NumberField field{};
    field.bytes[0] = value < 0 ? NEGATIVE_SIGN : POSITIVE_SIGN;
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char* const end = field.bytes.data() + field.bytes.size() - 1;
    char* const digitsEnd = std::to_chars(field.bytes.data() + 1, end, magnitude).ptr;
    *digitsEnd = FIELD_END;
    field.length = static_cast<std::size_t>(digitsEnd + 1 - field.bytes.data());
    return field;
}

namespace {

void drawFailureLine(const Failure& failure, Console& console) {
    console.newLine();
    console.write(FAILURE_LINE_START);
    console.write(numberField(static_cast<std::int64_t>(failure.number)).text());
    console.write(FAILURE_LINE_LOCATION);
    console.write(numberField(static_cast<std::int64_t>(failure.location)).text());
}

}  // namespace

int reportFailure(const Failure& failure, FileSystem& files, Console& console) {
    drawFailureLine(failure, console);
    try {
        files.closeAll(Location::FilesClose);
    } catch (const Failure&) {
        // The run has already failed; a second failure line would only hide the first.
    }
    return static_cast<int>(failure.number);
}

int reportSetupFailure(const Failure& failure, Console& console) {
    drawFailureLine(failure, console);
    console.endOutput();
    return static_cast<int>(failure.number);
}

}  // namespace touchlog
