#include "log/upload_records.h"

namespace touchlog {
namespace {

constexpr std::size_t indexOfColumn(std::size_t column) {
    return column - 1;
}

constexpr std::size_t MARKER_INDEX = indexOfColumn(MARKER_COLUMN);
constexpr std::size_t FILE_NAME_INDEX = indexOfColumn(FILE_NAME_COLUMN);
constexpr char UNHANDLED_MARK = UPLOAD_MARKER[HANDLED_MARK_COLUMN - MARKER_COLUMN];
constexpr std::string_view HANDLED_MARKER = "OPUs UL-";
static_assert(HANDLED_MARKER.substr(0, 3) == UPLOAD_MARKER.substr(0, 3) &&
              HANDLED_MARKER[3] == HANDLED_MARK &&
              HANDLED_MARKER.substr(4) == UPLOAD_MARKER.substr(4));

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
    line.bytes[indexOfColumn(HANDLED_MARK_COLUMN)] = UNHANDLED_MARK;
}

bool standsForByte(std::string_view line, std::size_t index, char byte) {
    if (line[index] == byte) {
        return true;
    }
    constexpr std::size_t MARK_INDEX = indexOfColumn(HANDLED_MARK_COLUMN);
    const bool carriesMarker = line.size() >= MARKER_INDEX + UPLOAD_MARKER.size() &&
                               (line.substr(MARKER_INDEX, UPLOAD_MARKER.size()) == UPLOAD_MARKER ||
                                line.substr(MARKER_INDEX, UPLOAD_MARKER.size()) == HANDLED_MARKER);
    return carriesMarker && index == MARK_INDEX && (byte == HANDLED_MARK || byte == UNHANDLED_MARK);
}

bool isLineMarkedOrNot(std::string_view part, std::string_view line, bool beginningWillDo) {
    if (part.size() > line.size() || (!beginningWillDo && part.size() != line.size())) {
        return false;
    }
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (!standsForByte(line, i, part[i])) {
            return false;
        }
    }
    return true;
}

// DOS handed a name to the system as text that ends at its first NUL, and so does touchlog: a part
// compared as "..\0" must not be opened as "..".
std::string_view uploadFileName(const LogLine& line) {
    const std::string_view text = line.text();
    if (text.size() <= FILE_NAME_INDEX) {
        return {};
    }
    const std::string_view name = text.substr(FILE_NAME_INDEX);
    return name.substr(0, name.find(NAME_END));
}

}  // namespace touchlog
