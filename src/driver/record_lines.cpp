#include "driver/record_lines.h"

#include <string>

#include "driver/report_failure.h"
#include "failure/memory_check.h"
#include "log/upload_records.h"

namespace touchlog {

std::string_view wordsFor(UploadLook look) {
    switch (look) {
        case UploadLook::Redate:
            return RECORD_REDATED;
        case UploadLook::CreateEmpty:
            return RECORD_CREATED;
        case UploadLook::RunFile:
            return RECORD_RUN_FILE;
    }
    return RECORD_REDATED;
}

void sayRecord(Console& console, const LinePlace& place, std::string_view words,
               Location location) {
    withMemoryCheck(location, [&] {
        std::string line(RECORD_LINE_START);
        line += std::to_string(place.number);
        const std::string_view name = uploadFileName(place.line);
        if (!name.empty()) {
            line += RECORD_LINE_SEPARATOR;
            line += shownName(name);
        }
        line += RECORD_LINE_SEPARATOR;
        line += words;
        console.writeOutputLine(line, location);
    });
}

void sayRecordFailure(Console& console, const LinePlace& place, const Failure& failure,
                      Location location) {
    sayRecord(console, place,
              withMemoryCheck(location,
                              [&] {
                                  return std::to_string(static_cast<int>(failure.number)) + " " +
                                         failureWords(failure);
                              }),
              location);
}

}  // namespace touchlog
