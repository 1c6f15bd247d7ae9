// The conversion of operating-system and device errors into failure numbers, by the tables of
// failure.h, which are the program's whole knowledge of them: a host layer only has to say which
// code it met. Also the words of a failure number and of a cause, from the tables beside them.
#include <algorithm>

#include "failure/failure.h"

namespace touchlog {
namespace {

template <typename Code, std::size_t Size>
FailureNumber lookUp(const std::array<FailureRow<Code>, Size>& table, std::uint16_t code) {
    for (const FailureRow<Code>& row : table) {
        if (static_cast<std::uint16_t>(row.code) == code) {
            return row.number;
        }
    }
    return FailureNumber::InternalError;
}

// The meaning's row of the number, or none.
const FailureMeaning* meaningRowOf(FailureNumber number) {
    const auto row = std::find_if(FAILURE_MEANINGS.begin(), FAILURE_MEANINGS.end(),
                                  [&](const FailureMeaning& m) { return m.number == number; });
    return row == FAILURE_MEANINGS.end() ? nullptr : &*row;
}

}  // namespace

FailureNumber failureNumberFor(Fault fault) {
    switch (fault.kind) {
        case FaultKind::Dos:
            return lookUp(DOS_ERROR_NUMBERS, fault.code);
        case FaultKind::Device:
            return lookUp(DEVICE_ERROR_NUMBERS, fault.code);
        case FaultKind::DiskFull:
            return FailureNumber::DiskFull;
        case FaultKind::Unknown:
            break;
    }
    return FailureNumber::InternalError;
}

std::string_view meaningOf(FailureNumber number) {
    const FailureMeaning* row = meaningRowOf(number);
    return (row != nullptr ? row : meaningRowOf(FailureNumber::InternalError))->words;
}

void raiseFault(Fault fault, Location location) {
    throw Failure{failureNumberFor(fault), location};
}

void raiseFailure(FailureNumber number, Location location) {
    throw Failure{number, location};
}

std::string_view wordsOf(Cause cause) {
    for (const CauseWords& row : CAUSE_WORDS) {
        if (row.cause == cause) {
            return row.words;
        }
    }
    return {};
}

void raiseFailure(FailureNumber number, Location location, Cause cause, std::string_view aside) {
    Failure failure{number, location, cause};
    const std::size_t length = std::min(aside.size(), MAX_ASIDE_LENGTH);
    std::copy_n(aside.begin(), length, failure.aside.begin());
    failure.asideLength = static_cast<std::uint8_t>(length);
    throw failure;
}

}  // namespace touchlog
