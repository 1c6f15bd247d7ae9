// contract_tests: the contract of the file system, on the fake and on this host's own; the exit
// status is 0 when every check held.
#include "boards.h"
#include "host/host.h"

int main() {
    using namespace touchlog::contract;
    touchlog::Console& console = touchlog::startHost();
    const int failed = runContract(makeFakeBoard, "fake", console) +
                       runContract(makeHostBoard, HOST_BOARD_NAME, console);
    return failed == 0 ? 0 : 1;
}
