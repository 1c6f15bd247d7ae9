#include "log/record_loop.h"

#include <utility>

#include "log/upload_records.h"

namespace touchlog {
namespace {

// A dry run's pass: each record's work is done as soon as its line is read.
void passWithoutCopy(FileSystem& files, OpenLog& log, RecordWork& work, LinePlace& place) {
    while (!isLogAtEnd(log)) {
        place.line = readLogLine(files, log);
        ++place.number;
        if (isUploadRecord(place.line)) {
            markUploadRecord(place.line);
            try {
                work.handle(place);
            } catch (const Failure& failure) {
                if (!work.goesOnPast(failure, place)) {
                    throw;
                }
                unmarkUploadRecord(place.line);
            }
        }
    }
}

// The copy's block, written, and the work of its records done in their order. A record that the
// run goes on past has its mark taken back in the copy; one that ends the run has the copy cut
// back to the start of its line, so that the copy holds the lines before it and nothing of it.
// Where the mark or the cut fails, that failure is the one that ends the run.
void writeBlock(FileSystem& files, OpenTemporaryLog& copy, RecordWork& work, LinePlace& place,
                std::uint64_t firstNumber) {
    writeBufferedLines(files, copy);
    const std::size_t records = std::exchange(copy.waiting, 0);
    for (std::size_t i = 0; i < records; ++i) {
        const std::size_t index = copy.buffer->waitingLines[i];
        place.line = bufferedLine(copy, index);
        place.number = firstNumber + index;
        try {
            work.handle(place);
        } catch (const Failure& failure) {
            const std::uint64_t lineStart = fileOffsetOf(copy, index);
            if (!work.goesOnPast(failure, place)) {
                files.cutShort(copy.file, lineStart, Location::TemporaryLogCut);
                throw;
            }
            unmarkUploadRecord(place.line);
            constexpr std::size_t MARK = HANDLED_MARK_COLUMN - 1;
            try {
                writeExactlyAt(files, copy.file, std::span(place.line.bytes + MARK, 1),
                               lineStart + MARK, Location::LineTextWrite);
            } catch (const Failure&) {
                files.cutShort(copy.file, lineStart, Location::TemporaryLogCut);
                throw;
            }
        }
    }
}

// Records whose lines are in the buffer, not yet written, are not reached: on the way out their
// lines go to the copy as the log has them, unmarked.
void unmarkWaitingRecords(OpenTemporaryLog& copy) {
    const std::size_t records = std::exchange(copy.waiting, 0);
    for (std::size_t i = 0; i < records; ++i) {
        LogLine line = bufferedLine(copy, copy.buffer->waitingLines[i]);
        unmarkUploadRecord(line);
    }
}

}  // namespace

void passOverLines(FileSystem& files, OpenLog& log, OpenTemporaryLog* copy, RecordWork& work,
                   LinePlace& place) {
    if (copy == nullptr) {
        passWithoutCopy(files, log, work, place);
        return;
    }
    std::uint64_t firstNumber = 0;  // of the buffer's first line
    while (!isLogAtEnd(log)) {
        try {
            place.line = readLogLine(files, log);
        } catch (const Failure&) {
            unmarkWaitingRecords(*copy);
            throw;
        }
        ++place.number;
        const bool isRecord = isUploadRecord(place.line);
        if (isRecord) {
            markUploadRecord(place.line);
        }
        if (!hasRoomFor(*copy, place.line) || (isRecord && copy->waiting == MAX_WAITING_LINES)) {
            const LinePlace read = place;  // the block's records take the place for a while
            writeBlock(files, *copy, work, place, firstNumber);
            place = read;
        }
        if (copy->bufferedLines == 0) {
            firstNumber = place.number;
        }
        bufferLogLine(*copy, place.line, isRecord);
    }
    writeBlock(files, *copy, work, place, firstNumber);
}

}  // namespace touchlog
