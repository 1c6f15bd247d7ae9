// The entry point, the same on every platform: the host layer supplies what differs.
#include "driver/run.h"
#include "host/host.h"

int main(int argc, char** argv) {
    touchlog::Host host = touchlog::openHost(argc, argv);
    return touchlog::runTouchlog(host.commandTail, *host.files, *host.console);
}
