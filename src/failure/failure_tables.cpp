// The conversion of operating-system and device errors into failure numbers. The two tables below
// are the program's whole knowledge of them; a host layer only has to say which code it met.
// Also the meaning of a failure number, from the table beside the numbers.
#include <algorithm>
#include <array>

#include "failure/failure.h"

namespace touchlog {
namespace {

template <typename Code>
struct Row {
    Code code;
    FailureNumber number;
};

// Errors that DOS reports for a file operation. Every code missing here is an internal error.
constexpr std::array<Row<DosError>, 9> kDosErrorTable{{
    {DosError::FileNotFound, FailureNumber::FileNotFound},
    {DosError::InvalidDrive, FailureNumber::FileNotFound},
    {DosError::NoMoreFiles, FailureNumber::FileNotFound},
    {DosError::PathNotFound, FailureNumber::PathNotFound},
    {DosError::TooManyOpenFiles, FailureNumber::TooManyFiles},
    {DosError::AccessDenied, FailureNumber::PathFileAccessError},
    {DosError::RemoveCurrentDirectory, FailureNumber::PathFileAccessError},
    {DosError::NotEnoughMemory, FailureNumber::OutOfMemory},
    {DosError::NotSameDevice, FailureNumber::RenameAcrossDisks},
}};

// Device faults, reported while a call is under way. Every code missing here is an internal error.
constexpr std::array<Row<DeviceError>, 11> kDeviceErrorTable{{
    {DeviceError::WriteProtected, FailureNumber::PermissionDenied},
    {DeviceError::UnknownUnit, FailureNumber::DeviceIoError},
    {DeviceError::GeneralFailure, FailureNumber::DeviceIoError},
    {DeviceError::DriveNotReady, FailureNumber::DiskNotReady},
    {DeviceError::DataError, FailureNumber::DiskMediaError},
    {DeviceError::SeekError, FailureNumber::DiskMediaError},
    {DeviceError::UnknownMediaType, FailureNumber::DiskMediaError},
    {DeviceError::SectorNotFound, FailureNumber::DiskMediaError},
    {DeviceError::WriteFault, FailureNumber::DiskMediaError},
    {DeviceError::ReadFault, FailureNumber::DiskMediaError},
    {DeviceError::PrinterOutOfPaper, FailureNumber::OutOfPaper},
}};

constexpr std::size_t INTERNAL_ERROR_ROW = 3;
static_assert(FAILURE_MEANINGS[INTERNAL_ERROR_ROW].number == FailureNumber::InternalError);

template <typename Code, std::size_t Size>
FailureNumber lookUp(const std::array<Row<Code>, Size>& table, std::uint16_t code) {
    for (const Row<Code>& row : table) {
        if (static_cast<std::uint16_t>(row.code) == code) {
            return row.number;
        }
    }
    return FailureNumber::InternalError;
}

}  // namespace

FailureNumber failureNumberFor(Fault fault) {
    switch (fault.kind) {
        case FaultKind::Dos:
            return lookUp(kDosErrorTable, fault.code);
        case FaultKind::Device:
            return lookUp(kDeviceErrorTable, fault.code);
        case FaultKind::DiskFull:
            return FailureNumber::DiskFull;
        case FaultKind::Unknown:
            break;
    }
    return FailureNumber::InternalError;
}

std::string_view meaningOf(FailureNumber number) {
    for (const FailureMeaning& meaning : FAILURE_MEANINGS) {
        if (meaning.number == number) {
            return meaning.words;
        }
    }
    return FAILURE_MEANINGS[INTERNAL_ERROR_ROW].words;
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
