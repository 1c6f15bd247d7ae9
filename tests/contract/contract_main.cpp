// contract_tests: the contract of the file system, on the fake and on this host's own; the exit
// status is 0 when every check held. The fake runs where the host's build has the containers it
// is made of; DOS's runtime has none of libstdc++'s compiled parts, and every other build runs it.
#include "boards.h"
#include "host/host.h"

int main(int, char**) {
    using namespace touchlog::contract;
    touchlog::Console& console = touchlog::startHost();
    int failed = 0;
#if TOUCHLOG_CONTRACT_ON_FAKE
    failed += runContract(makeFakeBoard, "fake", console);
#endif
    failed += runContract(makeHostBoard, HOST_BOARD_NAME, console);
    return failed == 0 ? 0 : 1;
}
