// The system calls through which names are resolved, one part at a time, and their last parts
// opened. The program makes the system's own; a test puts its own in, to count them or to make
// one of them fail.
#pragma once

#include <sys/stat.h>
#include <sys/statfs.h>

#include <string>

namespace touchlog {

struct FolderListing;

/// Each call is the system call it is named after: 0 (or a descriptor) when it succeeds, -1 with
/// errno set when it fails.
class WalkCalls {
  public:
    virtual ~WalkCalls() = default;

    /// openat.
    virtual int openAt(int folder, const char* name, int flags, mode_t mode) = 0;

    /// fstatat of the entry itself, never of what a link leads to.
    virtual int statusAt(int folder, const char* name, struct stat& status) = 0;

    /// fstat.
    virtual int statusOf(int fd, struct stat& status) = 0;

    /// readlinkat, for the whole target however long it is.
    virtual int readLinkAt(int folder, const char* name, std::string& target) = 0;

    /// fstatfs.
    virtual int fileSystemOf(int fd, struct statfs& fileSystem) = 0;

    /// fdopendir of a readable duplicate of the folder held as `folder`, and the names of all its
    /// entries but . and .. added to the listing, in any order.
    virtual int listFolder(int folder, FolderListing& listing) = 0;
};

/// The calls of this host.
WalkCalls& systemWalkCalls();

/// The calls that the file system makes from now on: the host's own unless useWalkCalls put
/// others in.
WalkCalls& walkCalls();
void useWalkCalls(WalkCalls& calls);

}  // namespace touchlog
