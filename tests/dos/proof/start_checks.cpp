// What the start stub leaves: the memory block shrunk to the data segment's end, its INT 24h
// handler in place and answering "fail" with the device's code recorded, the stack filled below
// its top; and the convention of the calls' results (a case: a row of a table, or the result).
#include <array>

#include "checks.h"
#include "runtime/dos/dos_start.h"
#include "runtime/dos/memory_use.h"

namespace touchlog::proof {
namespace {

std::uint16_t peekWord(std::uint16_t segment, std::uint16_t offset) {
    std::uint16_t value;
    asm volatile(
        "push %%es\n\t"
        "mov %[segment], %%es\n\t"
        "movw %%es:(%[offset]), %[value]\n\t"
        "pop %%es"
        : [value] "=r"(value)
        : [segment] "r"(segment), [offset] "b"(offset)
        : "memory");
    return value;
}

std::uint16_t segmentOf(bool code) {
    std::uint16_t segment;
    if (code) {
        asm("mov %%cs, %0" : "=r"(segment));
    } else {
        asm("mov %%ds, %0" : "=r"(segment));
    }
    return segment;
}

constexpr std::uint16_t INT20_AT_PSP_START = 0x20CD;

}  // namespace

void checkMemoryBlock(Report& report, Context&) {
    const std::uint16_t psp = dosPspSegment;
    report.expectEqual("the first word of the PSP", peekWord(psp, 0), INT20_AT_PSP_START);
    // The memory control block, the paragraph before the PSP: its owner, and its size in
    // paragraphs, from the PSP to the end of the data segment, where the stack's top is.
    const std::uint16_t dataSegment = segmentOf(false);
    const auto stackTop = reinterpret_cast<std::uint32_t>(__stack_top);
    const std::int64_t expected = dataSegment - psp + (stackTop + 15) / 16;
    report.expectEqual("the memory block's owner", peekWord(psp - 1, 1), psp);
    report.expectEqual("the memory block's paragraphs", peekWord(psp - 1, 3), expected);
    report.expect(dos::stackPeak() > 0 && dos::stackPeak() < dos::stackSize(),
                  "the stack's fill is missing below the stack in use");
}

void checkCriticalErrorHandler(Report& report, Context&) {
    // 3524h: the INT 24h vector, in ES:BX.
    std::uint32_t ax = 0x3524;
    std::uint32_t bx = 0;
    std::uint16_t vectorSegment;
    asm volatile(
        "push %%es\n\t"
        "int $0x21\n\t"
        "mov %%es, %%dx\n\t"
        "pop %%es"
        : "+a"(ax), "+b"(bx), "=d"(vectorSegment)
        :
        : "memory");
    report.expectEqual("the INT 24h handler's segment", vectorSegment, segmentOf(true));

    // As DOS calls it for drive C: (AL 2), with fail, retry and ignore allowed (AH 38h), for a
    // drive that is not ready (DI 0002h, its high byte anything).
    dosDeviceError.seen = 0;
    std::uint32_t answer = 0x3802;
    const std::uint32_t di = 0xAB02;
    asm volatile("int $0x24" : "+a"(answer) : "D"(di) : "memory");
    const DosDeviceErrorRecord record{dosDeviceError.seen, dosDeviceError.code};  // before a call
    dosDeviceError.seen = 0;                                                      // clears it again
    report.expectEqual("the handler's answer in AL", answer & 0xFF, 3);
    report.expectEqual("AH after the handler", answer >> 8 & 0xFF, 0x38);
    report.expectEqual("the record's seen", record.seen, 1);
    report.expectEqual("the record's code", record.code, 2);
}

void checkCallResults(Report& report, Context&) {
    struct Outcome {
        bool deviceFault;
        std::uint8_t deviceCode;
        bool carry;
        std::uint16_t extendedError;
        std::uint16_t ax;
        DosResult result;
    };
    constexpr std::array<Outcome, 5> OUTCOMES{{
        {false, 0, false, 0, 5, 5},     // a handle
        {false, 0, true, 2, 2, -2},     // file not found
        {false, 0, true, 32, 5, -32},   // the extended code, not AX's
        {true, 2, true, 83, 83, -258},  // drive not ready, through INT 24h
        {true, 12, false, 0, 0, -268},  // a device fault even without the carry
    }};
    for (std::size_t index = 0; index < OUTCOMES.size(); ++index) {
        const Outcome& o = OUTCOMES[index];
        report.expectEqual(
            "a call's result",
            resultOfCall(o.deviceFault, o.deviceCode, o.carry, o.extendedError, o.ax), o.result,
            static_cast<std::int64_t>(index));
    }

    struct Faulted {
        DosResult result;
        FaultKind kind;
        std::uint16_t code;
    };
    constexpr std::array<Faulted, 7> FAULTS{{
        {-2, FaultKind::Dos, 2},
        {-5, FaultKind::Dos, 5},
        {-80, FaultKind::Dos, 80},
        {-21, FaultKind::Device, 2},   // the extended code of drive not ready
        {-32, FaultKind::Device, 13},  // sharing violation
        {-39, FaultKind::DiskFull, 0},
        {deviceFaultResult(10), FaultKind::Device, 10},
    }};
    for (const Faulted& f : FAULTS) {
        const Fault fault = faultOf(f.result);
        report.expectEqual("the fault's kind for the result", static_cast<std::int64_t>(fault.kind),
                           static_cast<std::int64_t>(f.kind), f.result);
        report.expectEqual("the fault's code for the result", fault.code, f.code, f.result);
    }
}

}  // namespace touchlog::proof
