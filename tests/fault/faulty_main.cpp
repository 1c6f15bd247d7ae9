// touchlog_faulty: the real program, with one file-system call or one allocation made to fail.
//
//   TOUCHLOG_FAULT="<number> <kind> <code>"  kind: dos, device, short, kill-before, kill-after,
//                                              append or append-unwatched (to the file that
//                                              TOUCHLOG_APPEND_TO names, by another process),
//                                              or memory (the number counts allocations)
//   TOUCHLOG_CALL_LOG=<file>                  where every file-system call is logged
//   TOUCHLOG_SYSTEM_FAULT="<number> <errno>"  the host's system call to fail, by the name of its
//                                              errno (EIO, EACCES, ...)
//   TOUCHLOG_SYSTEM_LOG=<file>                where every system call of the host is logged
//   TOUCHLOG_TURN_WAIT=<seconds>              how long a run waits for its turn, in place of the
//                                              program's own bound
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driver/run.h"
#include "failure/memory_check.h"
#include "faulty_file_system.h"
#include "faulty_posix_calls.h"
#include "host/host_sizes.h"
#include "host/posix/posix_host.h"

namespace {

// Allocations are only counted while the run itself is under way.
bool allocationsCounted = false;
std::size_t allocationCount = 0;
std::size_t allocationToFail = 0;

struct KindName {
    const char* name;
    touchlog::testing::InjectedFault kind;
};
constexpr KindName kKinds[] = {
    {"dos", touchlog::testing::InjectedFault::Dos},
    {"device", touchlog::testing::InjectedFault::DeviceAfterCall},
    {"short", touchlog::testing::InjectedFault::ShortWrite},
    {"kill-before", touchlog::testing::InjectedFault::KillBefore},
    {"kill-after", touchlog::testing::InjectedFault::KillAfter},
    {"append", touchlog::testing::InjectedFault::Append},
    {"append-unwatched", touchlog::testing::InjectedFault::AppendUnwatched},
};

struct ErrnoName {
    const char* name;
    int value;
};
constexpr ErrnoName kErrnos[] = {
    {"EACCES", EACCES}, {"EIO", EIO},         {"EMFILE", EMFILE}, {"ENOMEM", ENOMEM},
    {"ELOOP", ELOOP},   {"ENOTDIR", ENOTDIR}, {"ENOENT", ENOENT},
};

touchlog::testing::CallFaultPlan callPlanFromEnvironment() {
    const char* text = std::getenv("TOUCHLOG_SYSTEM_FAULT");
    if (text == nullptr) {
        return {};
    }
    std::size_t number = 0;
    char name[16] = {};
    if (std::sscanf(text, "%zu %15s", &number, name) == 2) {
        for (const ErrnoName& known : kErrnos) {
            if (std::strcmp(name, known.name) == 0) {
                return {number, known.value};
            }
        }
    }
    std::fprintf(stderr, "touchlog_faulty: bad TOUCHLOG_SYSTEM_FAULT \"%s\"\n", text);
    std::exit(126);
}

touchlog::testing::FaultPlan planFromEnvironment() {
    touchlog::testing::FaultPlan plan;
    const char* text = std::getenv("TOUCHLOG_FAULT");
    if (text == nullptr) {
        return plan;
    }
    std::size_t number = 0;
    char kind[24] = {};
    unsigned code = 0;
    if (std::sscanf(text, "%zu %23s %u", &number, kind, &code) != 3) {
        std::fprintf(stderr, "touchlog_faulty: bad TOUCHLOG_FAULT \"%s\"\n", text);
        std::exit(126);
    }
    if (std::strcmp(kind, "memory") == 0) {
        allocationToFail = number;
        return plan;
    }
    for (const KindName& known : kKinds) {
        if (std::strcmp(kind, known.name) == 0) {
            return {number, known.kind, static_cast<std::uint16_t>(code),
                    std::getenv("TOUCHLOG_APPEND_TO"), std::nullopt};
        }
    }
    std::fprintf(stderr, "touchlog_faulty: unknown fault kind \"%s\"\n", kind);
    std::exit(126);
}

}  // namespace

// As the standard one does, a failed allocation first calls the new handler, which may make room
// (the memory that the run keeps for failures) before std::bad_alloc is thrown.
void* operator new(std::size_t size) {
    if (allocationsCounted && ++allocationCount == allocationToFail) {
        if (const std::new_handler handler = std::get_new_handler()) {
            handler();
        }
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

int main(int argc, char** argv) {
    touchlog::testing::FaultPlan plan = planFromEnvironment();
    if (const char* wait = std::getenv("TOUCHLOG_TURN_WAIT")) {
        plan.turnBound = std::chrono::seconds(std::atoi(wait));
    }
    touchlog::Console& console = touchlog::startHost();
    if (!touchlog::keepMemoryForFailures(touchlog::FAILURE_RESERVE_SIZE)) {
        std::perror("touchlog_faulty: memory for failures");
        return 126;
    }
    const char* systemLogPath = std::getenv("TOUCHLOG_SYSTEM_LOG");
    const std::unique_ptr<touchlog::PosixCalls> calls = touchlog::testing::makeFaultyPosixCalls(
        callPlanFromEnvironment(), systemLogPath ? systemLogPath : "/dev/null");
    touchlog::Host host = touchlog::openPosixHost(argc, argv, *calls);
    const char* callLogPath = std::getenv("TOUCHLOG_CALL_LOG");
    const int callLog = ::open(callLogPath ? callLogPath : "/dev/null",
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (callLog < 0) {
        std::perror("touchlog_faulty: call log");
        return 126;
    }
    host.files = touchlog::testing::makeFaultyFileSystem(std::move(host.files), plan, callLog);
    allocationsCounted = true;
    const int status = touchlog::runTouchlog(host.commandTail, *host.files, console);
    allocationsCounted = false;
    return status;
}
