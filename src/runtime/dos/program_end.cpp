// The ends that the C++ runtime may come to: std::terminate, a pure virtual call, and libstdc++'s
// __throw_* functions for the errors that the program never catches (logic errors, lengths past
// max_size), which end the run as any uncaught exception does. Static destructors are never
// registered to run: the program ends through INT 21h 4Ch, and DOS closes what is open.
#include "runtime/dos/program_end.h"

#include <bits/functexcept.h>

#include <cstring>
#include <exception>

namespace dos {
namespace {

constexpr std::uint16_t STANDARD_ERROR = 2;

void writeToStandardError(const char* text) {
    std::uint32_t result;
    asm volatile("int $0x21"
                 : "=a"(result)
                 : "a"(0x4000u), "b"(STANDARD_ERROR), "c"(std::strlen(text)), "d"(text)
                 : "memory", "cc");
}

}  // namespace

void exitProgram(std::uint8_t level) {
    asm volatile("int $0x21" : : "a"(0x4C00u | level));
    __builtin_unreachable();
}

void endAbnormally(const char* reason) {
    writeToStandardError("abnormal program termination: ");
    writeToStandardError(reason);
    writeToStandardError("\r\n");
    exitProgram(ABNORMAL_END_LEVEL);
}

}  // namespace dos

namespace std {

void terminate() noexcept {
    dos::endAbnormally("terminate");
}

void __throw_logic_error(const char* what) {
    dos::endAbnormally(what);
}
void __throw_length_error(const char* what) {
    dos::endAbnormally(what);
}
void __throw_out_of_range(const char* what) {
    dos::endAbnormally(what);
}
void __throw_out_of_range_fmt(const char* what, ...) {
    dos::endAbnormally(what);
}
void __throw_invalid_argument(const char* what) {
    dos::endAbnormally(what);
}
void __throw_bad_function_call() {
    dos::endAbnormally("bad function call");
}

}  // namespace std

extern "C" {

void __cxa_pure_virtual() {
    dos::endAbnormally("pure virtual call");
}
void __cxa_deleted_virtual() {
    dos::endAbnormally("deleted virtual call");
}
void __cxa_call_unexpected(void*) {
    dos::endAbnormally("an exception that the function may not throw");
}

void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) {
    return 0;
}
}
