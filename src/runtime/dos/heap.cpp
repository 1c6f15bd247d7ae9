// malloc and free over the heap that the linker script leaves between .bss and the stack. The heap
// is a row of blocks, each led by a word of its size (header included, a multiple of 4) whose low
// bit says the block is free; a block of size 0 ends the row. Allocation takes the first free
// block that is large enough, joining free neighbours as it walks and cutting off what is left
// over; free only marks the block, and joins it with a free block behind it. First fit over a
// few hundred blocks of 64 KB at most costs little, and keeps the code small.
#include "runtime/dos/memory_use.h"

#include <cstddef>
#include <cstdint>

#include "runtime/dos/dos_start.h"

namespace {

using Header = std::uint32_t;
constexpr std::uint32_t FREE = 1;
constexpr std::size_t HEADER_SIZE = sizeof(Header);
constexpr std::size_t BLOCK_ALIGNMENT = 4;
constexpr std::size_t SMALLEST_BLOCK = HEADER_SIZE + BLOCK_ALIGNMENT;
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ <= BLOCK_ALIGNMENT,
              "operator new's blocks are assumed aligned as the compiler assumes them");

Header* first = nullptr;  // set at the first allocation
std::size_t inUse = 0;
std::size_t peak = 0;

std::uint32_t sizeOf(const Header* block) {
    return *block & ~FREE;
}
bool isFree(const Header* block) {
    return (*block & FREE) != 0;
}
Header* nextOf(Header* block) {
    return reinterpret_cast<Header*>(reinterpret_cast<char*>(block) + sizeOf(block));
}

// One free block over the whole heap but the word of the end, which the linker script leaves in
// whole paragraphs, aligned.
void startHeap() {
    first = reinterpret_cast<Header*>(__heap_start);
    const auto size = static_cast<std::uint32_t>(__heap_end - __heap_start) - HEADER_SIZE;
    *first = size | FREE;
    *nextOf(first) = 0;
}

void joinFreeBlocksAfter(Header* block) {
    for (Header* next = nextOf(block); *next != 0 && isFree(next); next = nextOf(block)) {
        *block += sizeOf(next);
    }
}

void noteUse(std::ptrdiff_t change) {
    inUse += static_cast<std::size_t>(change);
    if (inUse > peak) {
        peak = inUse;
    }
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    if (first == nullptr) {
        startHeap();
    }
    const std::size_t heapSize = static_cast<std::size_t>(__heap_end - __heap_start);
    if (size > heapSize) {
        return nullptr;  // before the rounding below could wrap around
    }
    std::size_t needed =
        HEADER_SIZE + (size + BLOCK_ALIGNMENT - 1) / BLOCK_ALIGNMENT * BLOCK_ALIGNMENT;
    if (needed < SMALLEST_BLOCK) {
        needed = SMALLEST_BLOCK;
    }
    for (Header* block = first; *block != 0; block = nextOf(block)) {
        if (!isFree(block)) {
            continue;
        }
        joinFreeBlocksAfter(block);
        const std::uint32_t blockSize = sizeOf(block);
        if (blockSize < needed) {
            continue;
        }
        if (blockSize - needed >= SMALLEST_BLOCK) {
            *block = static_cast<Header>(needed);
            *nextOf(block) = static_cast<Header>(blockSize - needed) | FREE;
        } else {
            *block = blockSize;
        }
        noteUse(static_cast<std::ptrdiff_t>(sizeOf(block)));
        return block + 1;
    }
    return nullptr;
}

void free(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    Header* block = static_cast<Header*>(pointer) - 1;
    noteUse(-static_cast<std::ptrdiff_t>(sizeOf(block)));
    *block |= FREE;
    joinFreeBlocksAfter(block);
}
}

namespace dos {

std::size_t heapSize() {
    return static_cast<std::size_t>(__heap_end - __heap_start);
}
std::size_t heapInUse() {
    return inUse;
}
std::size_t heapPeak() {
    return peak;
}

}  // namespace dos
