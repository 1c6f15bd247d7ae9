#include "host/posix/posix_errors.h"

namespace touchlog {

Fault faultForError(int error) {
    for (const ErrnoRow& row : ERRNO_FAULTS) {
        if (-row.errnoValue == error) {
            return row.fault;
        }
    }
    return unknownFault();
}

void raiseError(int error, Location location) {
    raiseFault(faultForError(error), location);
}

}  // namespace touchlog
