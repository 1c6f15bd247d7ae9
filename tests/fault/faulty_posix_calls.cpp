#include "faulty_posix_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "faulty_file_system.h"
#include "forwarding_calls.h"

namespace touchlog::testing {
namespace {

constexpr int JUDGEMENT_IMPOSSIBLE = 125;  // the test, not touchlog, went wrong

class FaultyPosixCalls final : public ForwardingCalls {
  public:
    FaultyPosixCalls(CallFaultPlan plan, const char* callLogPath)
        : plan_(plan), callLogPath_(callLogPath) {}

  private:
    int before(const char* call) override {
        if (++calls_ == 1) {
            callLog_ = ::open(callLogPath_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        char line[96];
        const int length =
            std::snprintf(line, sizeof line, "%zu %s %zu\n", calls_, call, fileSystemCallsBegun());
        if (::write(callLog_, line, static_cast<std::size_t>(length)) != length) {
            ::_exit(JUDGEMENT_IMPOSSIBLE);  // a test that cannot log its calls cannot judge them
        }
        return calls_ == plan_.call ? -plan_.errnoValue : 0;
    }

    CallFaultPlan plan_;
    const char* callLogPath_;
    int callLog_ = -1;
    std::size_t calls_ = 0;
};

}  // namespace

std::unique_ptr<PosixCalls> makeFaultyPosixCalls(CallFaultPlan plan, const char* callLogPath) {
    return std::make_unique<FaultyPosixCalls>(plan, callLogPath);
}

}  // namespace touchlog::testing
