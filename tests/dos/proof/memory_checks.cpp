// The heap and what stands on it: operator new failing as std::bad_alloc, the core's reserve for
// its failures given back by the new-handler, std::string growing, blocks used again once freed.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "checks.h"
#include "failure/memory_check.h"
#include "host/host_sizes.h"
#include "runtime/dos/memory_use.h"

namespace touchlog::proof {

void checkBadAlloc(Report& report, Context&) {
    const std::size_t before = dos::heapInUse();
    const std::size_t tooLarge = dos::heapSize() + 1;
    bool caught = false;
    try {
        void* block = ::operator new(tooLarge);
        ::operator delete(block);
    } catch (const std::bad_alloc&) {
        caught = true;
    }
    report.expect(caught, "a block larger than the heap did not throw std::bad_alloc");

    // The type_info of std::bad_alloc names std::exception as its base.
    const char* what = "nothing caught";
    try {
        auto blocks = std::make_unique<char[]>(tooLarge);
    } catch (const std::exception& error) {
        what = error.what();
    }
    report.expectEqual("what() of the exception caught as std::exception", what, "std::bad_alloc");
    report.expect(::operator new(tooLarge, std::nothrow) == nullptr,
                  "new (std::nothrow) of too large a block is not null");
    report.expectEqual("heap in use afterwards", static_cast<std::int64_t>(dos::heapInUse()),
                       static_cast<std::int64_t>(before));
}

// The core's own reserve (src/failure/memory_reserve.cpp): memory runs out while a string grows,
// the new-handler frees the reserve and throws std::bad_alloc, withMemoryCheck makes it failure
// 14, and the exception objects that this takes come out of the memory given back.
void checkReserveGivenBack(Report& report, Context&) {
    const std::size_t before = dos::heapInUse();
    if (!report.expect(keepMemoryForFailures(FAILURE_RESERVE_SIZE), "no memory for the reserve")) {
        return;
    }
    report.expect(dos::heapInUse() > before, "the reserve takes no memory");
    std::int64_t number = 0;
    std::int64_t location = 0;
    try {
        withMemoryCheck(Location::RunSetup, [] {
            std::string growing;
            while (true) {
                growing += "sixteen bytes...";
            }
        });
    } catch (const Failure& failure) {
        number = static_cast<std::int64_t>(failure.number);
        location = static_cast<std::int64_t>(failure.location);
    }
    report.expectEqual("the failure number", number, 14);
    report.expectEqual("the failure's location", location,
                       static_cast<std::int64_t>(Location::RunSetup));
    report.expect(std::get_new_handler() == nullptr, "the new-handler is still set");
    report.expectEqual("heap in use afterwards", static_cast<std::int64_t>(dos::heapInUse()),
                       static_cast<std::int64_t>(before));
}

// Alignments past the heap's own 4 bytes, as operator new's aligned forms are asked for them:
// each block aligned, usable to its end, and given back whole.
void checkAlignedNew(Report& report, Context&) {
    const std::size_t before = dos::heapInUse();
    for (const std::size_t alignment : {8u, 16u, 64u, 256u}) {
        void* const block = ::operator new(100, std::align_val_t(alignment));
        report.expectEqual(
            "the block's address modulo its alignment",
            static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(block) % alignment), 0,
            static_cast<std::int64_t>(alignment));
        std::memset(block, 0xEE, 100);
        ::operator delete(block, std::align_val_t(alignment));
    }
    struct alignas(32) Aligned {
        char bytes[40];
    };
    auto* const objects = new Aligned[3];
    report.expectEqual("the address of new Aligned[3] modulo 32",
                       static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(objects) % 32),
                       0);
    delete[] objects;
    report.expectEqual("heap in use afterwards", static_cast<std::int64_t>(dos::heapInUse()),
                       static_cast<std::int64_t>(before));
}

void checkStringGrowth(Report& report, Context&) {
    std::string text;
    for (int index = 0; index < 5000; ++index) {
        text += static_cast<char>('a' + index % 26);
    }
    bool inOrder = text.size() == 5000;
    for (std::size_t index = 0; inOrder && index < text.size(); ++index) {
        inOrder = text[index] == static_cast<char>('a' + index % 26);
    }
    report.expect(inOrder, "a string of 5000 appended letters holds other letters");
    const std::string copy = text + text;
    report.expectEqual("the size of a string added to itself",
                       static_cast<std::int64_t>(copy.size()), 10000);
    report.expect(copy.compare(5000, 5000, text) == 0, "its second half is not the string");
    report.expectEqual("std::to_string of a 64-bit value", std::to_string(-1234567890123456789LL),
                       "-1234567890123456789");
}

// Run while the heap is empty: blocks of many sizes until the heap is full, every other one freed
// and taken again, then all freed; the whole heap is one block again only if every freed block
// was joined with its neighbours.
void checkHeapReuse(Report& report, Context&) {
    if (!report.expectEqual("heap in use at the start", static_cast<std::int64_t>(dos::heapInUse()),
                            0)) {
        return;
    }
    constexpr int MOST = 400;
    void* blocks[MOST];
    int count = 0;
    while (count < MOST &&
           (blocks[count] = std::malloc(static_cast<std::size_t>(8 + count % 13 * 24)))) {
        ++count;
    }
    report.expect(count < MOST, "400 blocks fill no heap");
    for (int index = 0; index < count; index += 2) {
        std::free(blocks[index]);
    }
    for (int index = 0; index < count; index += 2) {
        blocks[index] = std::malloc(static_cast<std::size_t>(8 + index % 13 * 24));
        report.expect(blocks[index] != nullptr, "a freed block was not found again");
    }
    for (int index = 1; index < count; index += 2) {
        std::free(blocks[index]);
    }
    void* const wholeHeap = std::malloc(dos::heapSize() - 8);
    report.expect(wholeHeap == nullptr, "the whole heap was had while blocks were in use");
    std::free(wholeHeap);
    for (int index = 0; index < count; index += 2) {
        std::free(blocks[index]);
    }
    report.expectEqual("heap in use afterwards", static_cast<std::int64_t>(dos::heapInUse()), 0);
    void* const again = std::malloc(dos::heapSize() - 8);
    report.expect(again != nullptr, "the freed blocks were not joined into the whole heap again");
    std::free(again);
}

}  // namespace touchlog::proof
