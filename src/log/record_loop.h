// The one pass over the log's lines that every kind of run makes, so that a rule about records
// holds for all of them at once: each line is read, each new upload record marked and its work
// done, and every line, marked or not, written to the copy where there is one, a block at a time.
#pragma once

#include <cstdint>

#include "failure/failure.h"
#include "host/file_system.h"
#include "log/log_lines.h"

namespace touchlog {

/// Where the pass stands, kept where the report of a failure can read it: the line being handled
/// and its number in the log.
struct LinePlace {
    LogLine line;              // in the log's buffer, as read, marked where it is a new record
    std::uint64_t number = 0;  // from 1; each piece of a cut line counts
};

/// What a run does with each new upload record: re-dating its upload, or a dry run's look at it.
class RecordWork {
  public:
    virtual ~RecordWork() = default;

    /// Does the work of the record at the place, which is marked by then. Throws the Failure
    /// that it meets.
    virtual void handle(const LinePlace& place) = 0;

    /// Tells of a failure of handle() where the run goes on past it, and says whether it does:
    /// the record is then left unmarked in the copy, for the next run, and the pass goes on.
    /// Otherwise the failure ends the pass.
    virtual bool goesOnPast(const Failure& failure, const LinePlace& place) = 0;
};

/// Reads the log to its end. A new upload record is marked, and each line goes to the copy's
/// buffer. A full buffer, or one that holds MAX_WAITING_LINES records, is handed to the file
/// system as one block, and only then is the work of its records done, in their order: a disk
/// that cannot take the block ends the pass before any of its uploads is touched. A record that
/// the run goes on past gets its mark back in the copy (a write of one byte in place, at 10); one
/// whose failure ends the pass has the copy cut back to the start of its line (at 41), so that
/// the copy holds every line before it and nothing of it. A failure to read the log leaves the
/// records of the buffer not yet written unmarked, as the log has them. A dry run's pass has no
/// copy (nullptr), writes nothing, and does each record's work as soon as it is read.
void passOverLines(FileSystem& files, OpenLog& log, OpenTemporaryLog* copy, RecordWork& work,
                   LinePlace& place);

}  // namespace touchlog
