// The entry point, the same on every platform: the host layer supplies what differs.
#include "driver/report_failure.h"
#include "driver/run.h"
#include "failure/memory_check.h"
#include "host/host.h"
#include "host/host_sizes.h"

int main(int argc, char** argv) {
    using namespace touchlog;
    Console& console = startHost();
    // Before anything is allocated: without memory of its own, no failure could be raised.
    if (!keepMemoryForFailures(FAILURE_RESERVE_SIZE)) {
        return reportSetupFailure({FailureNumber::OutOfStringSpace, Location::RunSetup}, console);
    }
    try {
        Host host = openHost(argc, argv);
        return runTouchlog(host.commandTail, *host.files, console);
    } catch (const Failure& failure) {
        return reportSetupFailure(failure, console);
    }
}
