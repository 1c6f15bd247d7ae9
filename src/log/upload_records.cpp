#include "log/upload_records.h"

namespace touchlog {
namespace {

constexpr std::size_t indexOfColumn(std::size_t column) {
    return column - 1;
}

constexpr std::size_t MARKER_INDEX = indexOfColumn(MARKER_COLUMN);
constexpr std::size_t FILE_NAME_INDEX = indexOfColumn(FILE_NAME_COLUMN);

}  // namespace

bool isUploadRecord(const LogLine& line) {
    const std::string_view text = line.text();
    return text.size() >= MARKER_INDEX + UPLOAD_MARKER.size() &&
           text.substr(MARKER_INDEX, UPLOAD_MARKER.size()) == UPLOAD_MARKER;
}

void markUploadRecord(LogLine& line) {
    line.bytes[indexOfColumn(HANDLED_MARK_COLUMN)] = HANDLED_MARK;
}

void unmarkUploadRecord(LogLine& line) {
    line.bytes[indexOfColumn(HANDLED_MARK_COLUMN)] =
        UPLOAD_MARKER[HANDLED_MARK_COLUMN - MARKER_COLUMN];
}

std::string_view uploadFileName(const LogLine& line) {
    const std::string_view text = line.text();
    if (text.size() <= FILE_NAME_INDEX) {
        return {};
    }
    return text.substr(FILE_NAME_INDEX);
}

}  // namespace touchlog
