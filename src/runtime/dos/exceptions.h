// The runtime's exceptions, shared by its three parts: the objects thrown (exception_objects.cpp),
// the chain of function contexts that is unwound (unwind_sjlj.cpp), and the reading of each
// function's exception table (exception_tables.cpp).
//
// With -fsjlj-exceptions every function that has a handler or a cleanup keeps a FunctionContext
// in its frame: at entry it fills in its personality routine, its exception table (LSDA), its
// frame pointer, its stack pointer and the address of its dispatch code, and registers it; before
// each call that may throw it stores the call's number (1, 2, ...; -1 for calls with nothing to
// do); at its exit it unregisters. To throw is to walk the registered contexts from the latest
// down: for each, its table says whether the current call has a landing pad that catches the
// exception or cleans up after it. The first one that does is jumped into, as longjmp would, with
// the exception and the catch clause's number in data[0] and data[1].
//
// How a catch clause finds its type: the compiler, even with -fno-rtti, emits a type_info object
// for every type that is thrown or caught, and the exception table of a function lists the
// type_info of each of its catch clauses. A thrown type matches a clause of the same type_info
// (the same object, or the same mangled name); failing that, its base, where the type_info says
// that the class has a single public base at offset 0 (__si_class_type_info), and so on down.
// A clause without a type (catch (...)) matches anything. Class types only: a throw of an int or
// a pointer, or of a class with several bases, needs a type_info vtable that the runtime does not
// define, and fails to link.
#pragma once

#include <cstdint>

namespace dos {

/// The layout that clang's SjLj lowering gives a function's context on a 32-bit target.
struct FunctionContext {
    FunctionContext* previous;
    std::int32_t callSite;  // the landing pad's number once the context is jumped into
    std::uintptr_t data[4];
    const void* personality;
    const std::uint8_t* lsda;
    void* jumpBuffer[5];  // [0] frame pointer, [1] dispatch address, [2] stack pointer
};

/// What the start of every exception object holds; the object itself follows.
struct ExceptionHeader {
    const void* type;  // the thrown type's type_info
    void (*destroy)(void*);
    ExceptionHeader* nextCaught;  // the stack of exceptions being handled
    std::int32_t handlers;        // handlers in which it is caught; negative once rethrown
};

inline void* objectOf(ExceptionHeader* header) {
    return header + 1;
}
inline ExceptionHeader* headerOf(void* object) {
    return static_cast<ExceptionHeader*>(object) - 1;
}

/// Where the exception lands in a function: the landing pad's number and the value that its
/// dispatch compares with the numbers of its catch clauses (0 for a cleanup only).
struct Landing {
    std::int32_t pad;
    std::int32_t selector;
};

/// Whether the function of the context has a landing pad for the exception at its current call,
/// from its exception table.
bool findLanding(const FunctionContext& context, const ExceptionHeader& exception,
                 Landing& landing);

/// Unwinds to the latest function that has a landing pad for the exception; std::terminate where
/// none has.
[[noreturn]] void raise(ExceptionHeader* exception);

}  // namespace dos
