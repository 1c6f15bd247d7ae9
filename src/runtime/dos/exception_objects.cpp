// The Itanium C++ ABI's calls for the objects thrown: each lives on the heap behind a header, from
// the throw until the last handler that catches it ends. The exceptions being handled form a
// stack, latest on top, for the rethrow that a handler may make (see exceptions.h).
#include <cstdlib>
#include <exception>

#include "runtime/dos/exceptions.h"
#include "runtime/dos/program_end.h"

namespace {

dos::ExceptionHeader* caught = nullptr;

}  // namespace

extern "C" {

// Nothing is left to throw with when even this fails; the reserve that the program keeps for its
// failures is meant to keep it from happening.
void* __cxa_allocate_exception(std::size_t size) noexcept {
    void* const block = std::malloc(sizeof(dos::ExceptionHeader) + size);
    if (block == nullptr) {
        dos::endAbnormally("out of memory for an exception");
    }
    auto* const header = static_cast<dos::ExceptionHeader*>(block);
    *header = {};
    return dos::objectOf(header);
}

void __cxa_free_exception(void* object) noexcept {
    std::free(dos::headerOf(object));
}

[[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
    dos::ExceptionHeader* const header = dos::headerOf(object);
    header->type = type;
    header->destroy = destroy;
    dos::raise(header);
}

void* __cxa_get_exception_ptr(dos::ExceptionHeader* header) noexcept {
    return dos::objectOf(header);
}

// A rethrown exception (handlers < 0) is caught again: it counts from the handlers that it
// still has.
void* __cxa_begin_catch(dos::ExceptionHeader* header) noexcept {
    header->handlers = header->handlers < 0 ? -header->handlers + 1 : header->handlers + 1;
    if (header != caught) {
        header->nextCaught = caught;
        caught = header;
    }
    return dos::objectOf(header);
}

// The end of a handler: the exception goes when no handler has it any more, unless it was
// rethrown, in which case it is only taken off the stack for the handler that catches it next.
void __cxa_end_catch() noexcept {
    dos::ExceptionHeader* const header = caught;
    if (header == nullptr) {
        return;
    }
    if (header->handlers < 0) {
        if (++header->handlers == 0) {
            caught = header->nextCaught;
        }
        return;
    }
    if (--header->handlers == 0) {
        caught = header->nextCaught;
        if (header->destroy != nullptr) {
            header->destroy(dos::objectOf(header));
        }
        std::free(header);
    }
}

[[noreturn]] void __cxa_rethrow() {
    dos::ExceptionHeader* const header = caught;
    if (header == nullptr) {
        std::terminate();  // throw; outside any handler
    }
    header->handlers = -header->handlers;
    dos::raise(header);
}
}
