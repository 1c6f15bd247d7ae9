// What the start stub (dos_start.S) hands a DOS program: its entry, its command tail, its PSP and
// the record of the last critical error. The stub, before it calls dosMain:
//   - points DS and ES at the data segment (SS, which DOS set from the header, is it already);
//   - zeroes .bss and fills the free stack with STACK_FILL, so that its peak can be measured;
//   - copies the command tail out of the PSP;
//   - shrinks the program's memory block to the end of the data segment (INT 21h 4Ah), so that
//     everything beyond it is free again;
//   - installs its INT 24h handler, which DOS calls on a device fault: it answers "fail", so
//     that the INT 21h call fails instead of DOS asking "Abort, Retry, Fail?", and records the
//     device's error code (the low byte of DI) in dosDeviceError. DOS puts back the previous
//     handler itself when the program ends.
// When dosMain returns, the stub ends the program with INT 21h 4Ch, the result's low byte being
// the ERRORLEVEL.
#pragma once

#include <cstdint>

extern "C" {

/// The program: `tail` is the text typed after the program's name (PSP 81h, `length` bytes, at
/// most 127, without the CR that ends it, and usually with the space that leads it), followed by a
/// zero byte. The result is the ERRORLEVEL, 0 to 255.
int dosMain(const char* tail, unsigned length);

/// The segment of the program's PSP.
extern std::uint16_t dosPspSegment;

/// Set by the INT 24h handler: `seen` becomes 1 and `code` the device's error code (0 write
/// protected, 2 drive not ready, ...). Whoever makes a DOS call clears `seen` before it and reads
/// it after: a device fault during the call is what went wrong, whatever the call reports.
struct DosDeviceErrorRecord {
    std::uint8_t seen;
    std::uint8_t code;
};
extern volatile DosDeviceErrorRecord dosDeviceError;

/// The offsets, in the data segment, that the linker script gives the heap and the stack.
extern char __heap_start[];
extern char __heap_end[];
extern char __stack_bottom[];
extern char __stack_top[];
}

/// The byte that fills the stack below its top until it is used.
constexpr std::uint8_t STACK_FILL = 0x5A;
