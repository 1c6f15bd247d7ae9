// Being told when another program opens a file that the run holds: a lease, whose break the
// kernel announces with a signal while the other program's open waits for this run to let go.
// The signal is only a quick note; asking the kernel for the lease's state is the sure answer.
#pragma once

#include <cstdint>
#include <optional>

#include "failure/failure.h"
#include "host/posix/posix_calls.h"

namespace touchlog {

enum class LeaseKind : std::uint8_t {
    NoWriters = 1,  // other programs may read the file, and an open for writing breaks the lease
    NoOthers = 2,   // any open of the file by another program breaks the lease
};

/// Makes the note of a lease's break reach the run whatever the parent left: the handler is
/// installed and the signal unblocked. Called once at the start; a refusal is kept and reported
/// by the first lease that is asked for.
void prepareForLeaseBreaks();

/// Takes a lease of the kind on the descriptor, which must be open for reading only for
/// NoWriters, and for writing for NoOthers. Returns false where none can be had (the file is not
/// the run's own, the file system keeps no leases); throws a lock violation when another program
/// has the file open in a way that the lease forbids.
bool takeLease(PosixCalls& calls, int fd, LeaseKind kind, Location location);

constexpr int NO_LEASE = -1;

/// The descriptors that hold the run's leases, or NO_LEASE: the log's, and its copy's.
struct Leases {
    int log = NO_LEASE;
    int copy = NO_LEASE;
};

/// True once a program has broken a lease of the run since it was taken, as far as the note of
/// it has come.
bool breakNoted(const Leases& leases);

/// Nothing while every lease is whole: since it was taken, no program has opened its file in a
/// way that it forbids, whether or not the note of that has come. Otherwise a sharing violation,
/// or the fault that refused the look.
std::optional<Fault> troubleWithLeases(PosixCalls& calls, const Leases& leases);

/// Which lease a noted break was of, as the kernel tells it: the copy's where it no longer holds,
/// otherwise the log's.
LeaseKind brokenLease(PosixCalls& calls, const Leases& leases);

/// Gives every lease up, so that a program waiting to open a file goes on at once.
void releaseLeases(PosixCalls& calls, Leases& leases);

/// Gives up the lease that the descriptor holds, if it holds one.
void releaseLease(PosixCalls& calls, Leases& leases, int fd);

/// Forgets the lease of a descriptor that is being closed, which ends the lease.
void forgetLease(Leases& leases, int fd);

}  // namespace touchlog
