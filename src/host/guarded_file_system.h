// The two rules of file_system.h that hold for every method, kept in one place for every host:
// memory that runs out during a call is failure 14 at its location, and once a watched file was
// opened by another program, every call but close and closeAll fails.
#pragma once

#include <memory>

#include "host/forwarding_file_system.h"

namespace touchlog {

/// A host's file system, `Host` (its own final class), with both rules kept for every method.
/// The host tells of the files that it watches (the log, for writers; the run's copy, for anyone)
/// through its method refuseAfterWriter(location), which throws the Failure that another
/// program's open of one stands for once one has been noted, lets that program go on, and does
/// nothing otherwise; a host that watches nothing has it do nothing.
template <typename Host>
class GuardedFileSystem final : public ForwardingFileSystem<Host> {
  public:
    explicit GuardedFileSystem(std::unique_ptr<Host> host)
        : ForwardingFileSystem<Host>(*host), host_(std::move(host)) {}

    // The end of a run must always be able to close what it has open: no rule stands in its way.
    void close(FileHandle file, Location location) override { host_->close(file, location); }
    void closeAll(Location location) override { host_->closeAll(location); }

  private:
    void before(std::string_view, Location location) override {
        host_->refuseAfterWriter(location);
    }

    std::unique_ptr<Host> host_;
};

/// The host's file system as the run is to use it.
template <typename Host>
std::unique_ptr<FileSystem> guardedFileSystem(std::unique_ptr<Host> host) {
    return std::make_unique<GuardedFileSystem<Host>>(std::move(host));
}

}  // namespace touchlog
