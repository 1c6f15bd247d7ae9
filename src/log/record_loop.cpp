#include "log/record_loop.h"

#include "log/upload_records.h"

namespace touchlog {

void passOverLines(FileSystem& files, OpenLog& log, OpenTemporaryLog* copy, RecordWork& work,
                   LinePlace& place) {
    while (!isLogAtEnd(log)) {
        place.line = readLogLine(files, log);
        ++place.number;
        if (isUploadRecord(place.line)) {
            markUploadRecord(place.line);
            if (copy != nullptr) {
                writeBufferedLines(files, *copy);
            }
            try {
                work.handle(place);
            } catch (const Failure& failure) {
                if (!work.goesOnPast(failure, place)) {
                    throw;
                }
                unmarkUploadRecord(place.line);
            }
        }
        if (copy != nullptr) {
            writeLogLine(files, *copy, place.line);
        }
    }
}

}  // namespace touchlog
