// Uploads dated through a look at the file (O_PATH) rather than an open for writing: the way past
// the uploads that a run syncs one by one, where each upload costs four system calls (the look,
// a status through it, its date and its close) and nothing is opened for reading or writing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "failure/failure.h"
#include "host/posix/posix_opens.h"
#include "host/posix/upload_syncs.h"

namespace touchlog {

/// An upload opened as a look at it: the descriptor, and the file's status once it is opened.
struct LookedUpload {
    explicit LookedUpload(PosixCalls& calls) : fd(calls, -1) {}
    Descriptor fd;
    struct stat status;
};

enum class LookedOpen : std::uint8_t {
    Opened = 1,    // the upload, opened as a look, with a descriptor kept to sync its file system
    OtherWay = 2,  // nothing opened: openUploadByName opens it, finds it or makes it, or says why
                   // not, where a look could not tell as surely, and says what becomes of a name
                   // that leads to one of the run's own files
};

/// Whether the kernel dates a file through a look at it (utimensat with AT_EMPTY_PATH, Linux
/// 5.8): asked once, with a descriptor that is none, which such a kernel refuses as a bad
/// descriptor and an older one as a bad flag, so that nothing is dated by the asking.
bool kernelDatesThroughLooks(PosixCalls& calls);

/// Opens the plain file that an upload's name leads to as a look at it, refused where a write to
/// it would be refused: not a plain file, read-only, append-only or immutable, no write
/// permission for the run's user (the kernel's word for another user's file; for the file's
/// owner, whom the kernel lets date any file of its own, the owner's write bit), on a read-only
/// mount or the kernel's files, or with other names where root's powers would reach them. Where
/// the name leads nowhere, through a link, through a folder that cannot be reached, to one of the
/// run's own files, or to a file on a file system that keeps no marks or that no kept descriptor
/// can sync, nothing is opened and the other way is to be taken. Throws the Failure of a refusal at
/// the location, and std::bad_alloc.
///
/// A name in a folder whose folder part an earlier name walked already is found there without a
/// walk: no allocation and no system call but the four.
LookedOpen openUploadAsLook(WalkCache& walks, std::string_view name,
                            std::span<const OpenFile> runFiles, UploadSyncs& syncs,
                            LookedUpload& opened, Location location);

}  // namespace touchlog
