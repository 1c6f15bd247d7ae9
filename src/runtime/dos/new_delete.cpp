// operator new and delete in all their forms over malloc and free, the new-handler, and the
// classes std::exception and std::bad_alloc, whose virtual functions (and so vtables) a library
// would otherwise define. A failed allocation calls the new-handler and tries again, as the
// standard says, so that a handler that gives memory back (src/failure/memory_reserve.cpp) is
// heard before std::bad_alloc is thrown.
#include <bits/functexcept.h>

#include <cstdlib>
#include <new>

namespace {

std::new_handler handler = nullptr;

void* allocate(std::size_t size) {
    while (true) {
        if (void* block = std::malloc(size)) {
            return block;
        }
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

// Blocks are aligned to 4 bytes; a stronger alignment is had by taking more and keeping the
// block's own address in the word before the aligned one.
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    if (align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        return allocate(size);
    }
    void* const block = allocate(size + align + sizeof(void*));
    const auto address = reinterpret_cast<std::size_t>(block) + sizeof(void*);
    auto* const aligned = reinterpret_cast<void**>((address + align - 1) / align * align);
    aligned[-1] = block;
    return aligned;
}

void freeAligned(void* pointer, std::align_val_t alignment) {
    if (pointer != nullptr &&
        static_cast<std::size_t>(alignment) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        pointer = static_cast<void**>(pointer)[-1];
    }
    std::free(pointer);
}

template <typename Allocation>
void* orNull(Allocation allocation) noexcept {
    try {
        return allocation();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

namespace std {

const nothrow_t nothrow{};

exception::~exception() noexcept {}
const char* exception::what() const noexcept {
    return "std::exception";
}
bad_alloc::~bad_alloc() noexcept {}
const char* bad_alloc::what() const noexcept {
    return "std::bad_alloc";
}

new_handler set_new_handler(new_handler replacement) noexcept {
    const new_handler previous = handler;
    handler = replacement;
    return previous;
}
new_handler get_new_handler() noexcept {
    return handler;
}

// std::bad_array_new_length is a bad_alloc, and is caught as one.
void __throw_bad_alloc() {
    throw bad_alloc();
}
void __throw_bad_array_new_length() {
    throw bad_alloc();
}

}  // namespace std

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return orNull([size] { return allocate(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return orNull([size] { return allocate(size); });
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return orNull([=] { return allocateAligned(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return orNull([=] { return allocateAligned(size, alignment); });
}

void operator delete(void* pointer) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept {
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    std::free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    std::free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    std::free(pointer);
}
void operator delete(void* pointer, std::align_val_t alignment) noexcept {
    freeAligned(pointer, alignment);
}
void operator delete[](void* pointer, std::align_val_t alignment) noexcept {
    freeAligned(pointer, alignment);
}
void operator delete(void* pointer, std::size_t, std::align_val_t alignment) noexcept {
    freeAligned(pointer, alignment);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t alignment) noexcept {
    freeAligned(pointer, alignment);
}
void operator delete(void* pointer, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    freeAligned(pointer, alignment);
}
void operator delete[](void* pointer, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    freeAligned(pointer, alignment);
}
