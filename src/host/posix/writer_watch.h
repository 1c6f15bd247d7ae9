// Being told when another program opens the log for writing: a read lease, whose break the kernel
// announces with a signal while the other program's open waits for this run to let go.
#pragma once

#include "failure/failure.h"

namespace touchlog {

/// Takes a read lease on the descriptor, which must be open for reading only. Returns false where
/// none can be had (the file is not the run's own, the file system keeps no leases); throws a
/// lock violation when another program has the file open for writing.
bool leaseAgainstWriters(int fd, Location location);

/// True once a program has opened the leased file for writing since the lease was taken.
bool writerArrived();

/// Gives the lease up, so that a program waiting to write goes on at once.
void releaseLease(int fd);

}  // namespace touchlog
