// The chain of function contexts, and the walk down it that a throw makes (see exceptions.h). One
// phase: each function on the way is asked once, and either is jumped into (a catch clause that
// matches, or a cleanup, after which the function resumes the walk) or is passed by. An exception
// that nothing catches ends the program; the cleanups on its way have run by then.
#include <exception>

#include "runtime/dos/exceptions.h"

namespace {

dos::FunctionContext* latest = nullptr;

// As longjmp: the landing function's frame and stack pointers back, then its dispatch code,
// which reads callSite and data[] from the context.
[[noreturn]] void jumpInto(dos::FunctionContext* context) {
    asm volatile(
        "movl 32(%%eax), %%ebp\n\t"
        "movl 40(%%eax), %%esp\n\t"
        "jmpl *36(%%eax)"
        :
        : "a"(context)
        : "memory");
    __builtin_unreachable();
}
static_assert(__builtin_offsetof(dos::FunctionContext, jumpBuffer) == 32);

}  // namespace

namespace dos {

void raise(ExceptionHeader* exception) {
    for (FunctionContext* context = latest; context != nullptr; context = context->previous) {
        Landing landing;
        if (findLanding(*context, *exception, landing)) {
            latest = context;  // the functions above it are gone
            context->callSite = landing.pad;
            context->data[0] = reinterpret_cast<std::uintptr_t>(exception);
            context->data[1] = static_cast<std::uintptr_t>(landing.selector);
            jumpInto(context);
        }
    }
    std::terminate();
}

}  // namespace dos

extern "C" {

void _Unwind_SjLj_Register(dos::FunctionContext* context) {
    context->previous = latest;
    latest = context;
}

void _Unwind_SjLj_Unregister(dos::FunctionContext* context) {
    latest = context->previous;
}

// Called at a cleanup's end with the exception from data[0]. The function that calls it has set
// its call number to -1, so the walk passes it by and goes on below it.
[[noreturn]] void _Unwind_SjLj_Resume(dos::ExceptionHeader* exception) {
    dos::raise(exception);
}
}
