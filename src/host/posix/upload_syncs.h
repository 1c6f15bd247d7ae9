// What a run has to put on the medium of the uploads before the copy that marks them as handled:
// one descriptor for each file system that holds an upload the run opened.
#pragma once

#include <sys/stat.h>

#include <vector>

#include "failure/failure.h"

namespace touchlog {

struct UploadFileSystem {
    dev_t device;
    int fd;  // a second descriptor of the first upload opened on it, kept until the sync
};
using UploadFileSystems = std::vector<UploadFileSystem>;

/// Notes the file system of an upload that has just been opened as `fd`, before anything is
/// written through it, by a descriptor of its own the first time. Throws the Failure of a refused
/// descriptor at the location, and std::bad_alloc.
void noteUploadFileSystem(UploadFileSystems& noted, int fd, const struct stat& status,
                          Location location);

/// Puts everything on the noted file systems on the medium and lets go of their descriptors,
/// which are closed whatever happens. Throws the Failure of the first refusal after all of them
/// are done.
void syncUploadFileSystems(UploadFileSystems& noted, Location location);

/// Lets go of the descriptors without a sync, for a run that ends before it.
void forgetUploadFileSystems(UploadFileSystems& noted);

}  // namespace touchlog
