#include "driver/report_failure.h"

#include <algorithm>
#include <charconv>
#include <functional>

#include "failure/locations.h"

namespace touchlog {
namespace {

constexpr char FIRST_SHOWN_BYTE = ' ';
constexpr char DELETE_BYTE = '\x7F';

bool isShown(char byte) {
    return static_cast<unsigned char>(byte) >= static_cast<unsigned char>(FIRST_SHOWN_BYTE) &&
           byte != DELETE_BYTE;
}

// A name comes from the log, whose text the board's callers choose: a control byte in it must not
// reach a terminal, where it could move the cursor, clear the screen or change the colours.
void writeName(Console& console, std::string_view name) {
    while (!name.empty()) {
        const auto unshown = std::find_if_not(name.begin(), name.end(), isShown);
        const std::size_t shown = static_cast<std::size_t>(unshown - name.begin());
        console.write(name.substr(0, shown));
        if (shown == name.size()) {
            return;
        }
        console.write(std::string_view(&UNSHOWN_BYTE, 1));
        name.remove_prefix(shown + 1);
    }
}

void writeUpload(Console& console, const FailureNames& names) {
    std::array<char, 20> digits;
    const char* const digitsEnd =
        std::to_chars(digits.data(), digits.data() + digits.size(), names.uploadLine).ptr;
    const std::string_view lineNumber(digits.data(),
                                      static_cast<std::size_t>(digitsEnd - digits.data()));
    if (names.upload.empty()) {
        // A record without a name: its line is all there is to point at.
        console.write(DETAIL_RECORD_START);
    } else {
        writeName(console, names.upload);
        console.write(DETAIL_LINE_START);
    }
    console.write(lineNumber);
    console.write(DETAIL_LINE_OF);
    writeName(console, names.log);
    if (!names.upload.empty()) {
        console.write(DETAIL_LINE_END);
    }
}

// The name and ": ", or nothing for a name that the run had not got to.
void writeNamed(Console& console, std::string_view name) {
    if (!name.empty()) {
        writeName(console, name);
        console.write(DETAIL_MEANING);
    }
}

// What the failed step worked on, ahead of the meaning; nothing for a step without a file.
void writeSubject(Console& console, Subject subject, const FailureNames& names) {
    switch (subject) {
        case Subject::Log:
            writeNamed(console, names.log);
            return;
        case Subject::TemporaryLog:
            writeNamed(console, names.temporaryLog);
            return;
        case Subject::LockFile:
            writeNamed(console, names.lockFile);
            return;
        case Subject::Upload:
            writeUpload(console, names);
            console.write(DETAIL_MEANING);
            return;
        case Subject::None:
            return;
    }
}

// The failure line stays as it always was, first; the words for it come on a line of their own.
void drawFailureLines(const Failure& failure, const FailureNames& names, Console& console) {
    console.newLine();
    console.write(FAILURE_LINE_START);
    console.write(numberField(static_cast<std::int64_t>(failure.number)).text());
    console.write(FAILURE_LINE_LOCATION);
    console.write(numberField(static_cast<std::int64_t>(failure.location)).text());
    console.newLine();
    console.write(DETAIL_START);
    writeSubject(console, subjectOf(failure.location), names);
    console.write(meaningOf(failure.number));
    if (failure.cause != Cause::None) {
        console.write(DETAIL_CAUSE);
        console.write(wordsOf(failure.cause));
    }
    if (failure.asideLength > 0) {
        // Names of files, which whoever made them chose.
        console.write(DETAIL_ASIDE_START);
        writeName(console, failure.asideText());
        console.write(DETAIL_ASIDE_END);
    }
}

}  // namespace

void showFailure(const Failure& failure, const FailureNames& names, Console& console) {
    drawFailureLines(failure, names, console);
}

std::string failureWords(const Failure& failure) {
    std::string words(meaningOf(failure.number));
    if (failure.cause != Cause::None) {
        words += DETAIL_CAUSE;
        words += wordsOf(failure.cause);
    }
    if (failure.asideLength > 0) {
        words += DETAIL_ASIDE_START;
        words += shownName(failure.asideText());
        words += DETAIL_ASIDE_END;
    }
    return words;
}

std::string shownName(std::string_view name) {
    std::string shown(name);
    std::replace_if(shown.begin(), shown.end(), std::not_fn(isShown), UNSHOWN_BYTE);
    return shown;
}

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

int reportFailure(const Failure& failure, const FailureNames& names, FileSystem& files,
                  Console& console) {
    drawFailureLines(failure, names, console);
    try {
        files.closeAll(Location::FilesClose);
    } catch (const Failure&) {
        // The run has already failed; a second failure line would only hide the first.
    }
    return static_cast<int>(failure.number);
}

int reportSetupFailure(const Failure& failure, Console& console) {
    drawFailureLines(failure, FailureNames{}, console);
    console.endOutput();
    return static_cast<int>(failure.number);
}

}  // namespace touchlog
