// The C library's memory functions, which the compiler calls for copies and fills of its own and
// libstdc++'s headers call for strings. Each is one or two of the 386's string instructions: with
// the direction flag clear (the start stub clears it, and memmove puts it back), DS = ES = the
// data segment, SI, DI and CX doing the work. The count fits CX, as everything fits 64 KB.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t size) {
    void* to = destination;
    std::size_t words = size / 4;
    std::size_t bytes = size % 4;
    asm volatile(
        "rep movsl\n\t"
        "movl %[bytes], %%ecx\n\t"
        "rep movsb"
        : "+D"(to), "+S"(source), "+c"(words)
        : [bytes] "r"(bytes)
        : "memory");
    return destination;
}

// A copy to a higher address that overlaps its source runs from the end down, so that no byte is
// overwritten before it is read: the odd bytes at the very end first, then the double words.
void* memmove(void* destination, const void* source, std::size_t size) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to <= from || to >= from + size) {
        return memcpy(destination, source, size);
    }
    std::size_t bytes = size % 4;
    std::size_t words = size / 4;
    to += size - 1;
    from += size - 1;
    asm volatile(
        "std\n\t"
        "rep movsb\n\t"
        "subl $3, %%esi\n\t"
        "subl $3, %%edi\n\t"
        "movl %[words], %%ecx\n\t"
        "rep movsl\n\t"
        "cld"
        : "+D"(to), "+S"(from), "+c"(bytes)
        : [words] "r"(words)
        : "memory");
    return destination;
}

void* memset(void* destination, int value, std::size_t size) {
    void* to = destination;
    const std::uint32_t pattern = static_cast<std::uint8_t>(value) * 0x01010101u;
    std::size_t words = size / 4;
    std::size_t bytes = size % 4;
    asm volatile(
        "rep stosl\n\t"
        "movl %[bytes], %%ecx\n\t"
        "rep stosb"
        : "+D"(to), "+c"(words)
        : "a"(pattern), [bytes] "r"(bytes)
        : "memory");
    return destination;
}

// REPE CMPSB stops after the first pair that differs, or after the last pair: either way the
// answer is the difference of the last pair compared.
int memcmp(const void* first, const void* second, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto* left = static_cast<const unsigned char*>(first);
    const auto* right = static_cast<const unsigned char*>(second);
    asm volatile("repe cmpsb" : "+S"(left), "+D"(right), "+c"(size) : : "memory", "cc");
    return left[-1] - right[-1];
}

void* memchr(const void* bytes, int value, std::size_t size) {
    if (size == 0) {
        return nullptr;
    }
    const auto* at = static_cast<const unsigned char*>(bytes);
    bool found;
    asm volatile("repne scasb"
                 : "+D"(at), "+c"(size), "=@ccz"(found)
                 : "a"(static_cast<unsigned char>(value))
                 : "memory");
    return found ? const_cast<unsigned char*>(at - 1) : nullptr;
}

// No string is longer than the data segment, so the count of FFFFh never runs out first.
std::size_t strlen(const char* text) {
    const char* at = text;
    std::size_t count = 0xFFFF;
    asm volatile("repne scasb" : "+D"(at), "+c"(count) : "a"(0) : "memory", "cc");
    return static_cast<std::size_t>(at - text) - 1;
}

// Type names only, which are short: a plain loop.
int strcmp(const char* first, const char* second) {
    while (*first != '\0' && *first == *second) {
        ++first;
        ++second;
    }
    return static_cast<unsigned char>(*first) - static_cast<unsigned char>(*second);
}
}
