#include "host/posix/capabilities.h"

#include <linux/capability.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "host/posix/posix_errors.h"

namespace touchlog {
namespace {

using CapabilitySets = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;

// The ambient set needs no look of its own: the kernel keeps it within both the permitted and
// the inheritable set.
bool isEmpty(const CapabilitySets& sets) {
    return std::all_of(sets.begin(), sets.end(), [](const __user_cap_data_struct& set) {
        return set.effective == 0 && set.permitted == 0 && set.inheritable == 0;
    });
}

constexpr uid_t SUPERUSER = 0;

// The capabilities that let a process past the permission bits and the owner's rights.
constexpr std::array<int, 3> OVERRIDING_CAPABILITIES{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
                                                     CAP_FOWNER};
constexpr unsigned BITS_PER_SET = 32;

bool holds(const CapabilitySets& sets, int capability) {
    const auto index = static_cast<unsigned>(capability);
    return (sets[index / BITS_PER_SET].effective & (1U << (index % BITS_PER_SET))) != 0;
}

}  // namespace

bool mayOverridePermissions(PosixCalls& calls) {
    if (::geteuid() == SUPERUSER) {
        return true;
    }
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    CapabilitySets sets{};
    if (calls.getCapabilities(header, sets.data()) < 0) {
        return true;
    }
    return std::any_of(OVERRIDING_CAPABILITIES.begin(), OVERRIDING_CAPABILITIES.end(),
                       [&](int capability) { return holds(sets, capability); });
}

void dropCapabilities(PosixCalls& calls, Location location) {
    // A kernel older than ambient capabilities (Linux 4.3) refuses the request: it has none.
    if (const int cleared = calls.clearAmbientCapabilities(); cleared != -EINVAL) {
        orRaise(cleared, location);
    }
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    CapabilitySets none{};
    orRaise(calls.setCapabilities(header, none.data()), location);
    CapabilitySets left{};
    orRaise(calls.getCapabilities(header, left.data()), location);
    if (!isEmpty(left)) {
        raiseFailure(FailureNumber::InternalError, location);
    }
}

}  // namespace touchlog
