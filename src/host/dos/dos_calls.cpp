#include "host/dos/dos_calls.h"

#include <cstring>

#include "runtime/dos/dos_start.h"

namespace touchlog {
namespace {

// The registers of a call, 32 bits wide as the compiler holds them; DOS uses their lower halves.
// DS and ES are the data segment throughout, as a name or a buffer in a call needs them.
struct Registers {
    std::uint32_t ax = 0;
    std::uint32_t bx = 0;
    std::uint32_t cx = 0;
    std::uint32_t dx = 0;
    std::uint32_t si = 0;
    std::uint32_t di = 0;
};

constexpr std::uint32_t function(std::uint8_t number, std::uint8_t al = 0) {
    return static_cast<std::uint32_t>(number) << 8 | al;
}

std::uint32_t address(const void* pointer) {
    return reinterpret_cast<std::uint32_t>(pointer);
}

// INT 21h itself; the result is the carry flag, which DOS sets on failure. EBP is kept on the
// stack: DOS keeps BP, but 16-bit code that a call runs through (a TSR, a driver) may not keep
// the register's upper half, and every frame address is formed from all of EBP.
bool interrupt21(Registers& registers) {
    bool carry;
    asm volatile(
        "pushl %%ebp\n\t"
        "int $0x21\n\t"
        "popl %%ebp"
        : "+a"(registers.ax), "+b"(registers.bx), "+c"(registers.cx), "+d"(registers.dx),
          "+S"(registers.si), "+D"(registers.di), "=@ccc"(carry)
        :
        : "memory");
    return carry;
}

// 59h changes DS, ES and BP besides what it answers with.
std::uint16_t lastExtendedError() {
    std::uint32_t ax = function(0x59);
    std::uint32_t bx = 0;
    asm volatile(
        "pushl %%ebp\n\t"
        "push %%ds\n\t"
        "push %%es\n\t"
        "int $0x21\n\t"
        "pop %%es\n\t"
        "pop %%ds\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx)
        :
        : "ecx", "edx", "esi", "edi", "memory", "cc");
    return static_cast<std::uint16_t>(ax);
}

// A call that may fail, with the convention of dos_calls.h; the INT 24h handler's record is
// cleared before it, and 59h asked only where its answer counts.
DosResult call(Registers& registers) {
    dosDeviceError.seen = 0;
    const bool carry = interrupt21(registers);
    const bool deviceFault = dosDeviceError.seen != 0;
    return resultOfCall(deviceFault, dosDeviceError.code, carry,
                        carry && !deviceFault ? lastExtendedError() : 0,
                        static_cast<std::uint16_t>(registers.ax));
}

// INT 10h, the BIOS's video: some BIOSes lose BP or DS while scrolling, so both are kept.
void interrupt10(Registers& registers) {
    asm volatile(
        "pushl %%ebp\n\t"
        "push %%ds\n\t"
        "int $0x10\n\t"
        "pop %%ds\n\t"
        "popl %%ebp"
        : "+a"(registers.ax), "+b"(registers.bx), "+c"(registers.cx), "+d"(registers.dx),
          "+S"(registers.si), "+D"(registers.di)
        :
        : "memory", "cc");
}

constexpr std::uint8_t VIDEO_PAGE = 0;  // DOS's own, the one its prompt is on
constexpr std::uint8_t PRIVATE_HANDLE = 0x80;
// A search finds folders, hidden and system files as well as plain ones.
constexpr std::uint32_t SEARCHED_ATTRIBUTES =
    FolderAttribute | HiddenAttribute | SystemAttribute | ReadOnlyAttribute | ArchiveAttribute;
// Where 4Eh puts what it found in the transfer area.
constexpr std::size_t FOUND_ATTRIBUTES_AT = 0x15;
constexpr std::size_t FOUND_TIME_AT = 0x16;
constexpr std::size_t FOUND_DATE_AT = 0x18;
constexpr std::size_t FOUND_SIZE_AT = 0x1A;

class SystemDosCalls final : public DosCalls {
  public:
    DosResult version() override {
        Registers registers{.ax = function(0x30)};
        interrupt21(registers);
        return static_cast<DosResult>((registers.ax & 0xFF) << 8 | (registers.ax >> 8 & 0xFF));
    }

    DosResult open(const char* name, DosAccess access, DosSharing sharing) override {
        const auto mode =
            static_cast<std::uint8_t>(static_cast<std::uint8_t>(access) |
                                      static_cast<std::uint8_t>(sharing) | PRIVATE_HANDLE);
        Registers registers{.ax = function(0x3D, mode), .dx = address(name)};
        return call(registers);
    }

    DosResult createNew(const char* name, std::uint16_t attributes) override {
        Registers registers{.ax = function(0x5B), .cx = attributes, .dx = address(name)};
        return call(registers);
    }

    DosResult read(std::uint16_t handle, void* buffer, std::uint16_t size) override {
        Registers registers{.ax = function(0x3F), .bx = handle, .cx = size, .dx = address(buffer)};
        return call(registers);
    }

    DosResult write(std::uint16_t handle, const void* bytes, std::uint16_t size) override {
        Registers registers{.ax = function(0x40), .bx = handle, .cx = size, .dx = address(bytes)};
        return call(registers);
    }

    std::int64_t seek(std::uint16_t handle, std::int32_t offset, DosSeekFrom from) override {
        const auto distance = static_cast<std::uint32_t>(offset);
        Registers registers{.ax = function(0x42, static_cast<std::uint8_t>(from)),
                            .bx = handle,
                            .cx = distance >> 16,
                            .dx = distance & 0xFFFF};
        const DosResult result = call(registers);
        if (result < 0) {
            return result;
        }
        return static_cast<std::int64_t>((registers.dx & 0xFFFF) << 16 | (registers.ax & 0xFFFF));
    }

    DosResult commit(std::uint16_t handle) override {
        Registers registers{.ax = function(0x68), .bx = handle};
        return succeeded(call(registers));
    }

    DosResult close(std::uint16_t handle) override {
        Registers registers{.ax = function(0x3E), .bx = handle};
        return succeeded(call(registers));
    }

    DosResult remove(const char* name) override {
        Registers registers{.ax = function(0x41), .dx = address(name)};
        return succeeded(call(registers));
    }

    DosResult rename(const char* from, const char* to) override {
        Registers registers{.ax = function(0x56), .dx = address(from), .di = address(to)};
        return succeeded(call(registers));
    }

    DosResult attributes(const char* name) override {
        Registers registers{.ax = function(0x43, 0x00), .dx = address(name)};
        const DosResult result = call(registers);
        return result < 0 ? result : static_cast<DosResult>(registers.cx & 0xFFFF);
    }

    DosResult setAttributes(const char* name, std::uint16_t attributes) override {
        Registers registers{.ax = function(0x43, 0x01), .cx = attributes, .dx = address(name)};
        return succeeded(call(registers));
    }

    DosResult fileStamp(std::uint16_t handle, DosStamp& stamp) override {
        Registers registers{.ax = function(0x57, 0x00), .bx = handle};
        const DosResult result = call(registers);
        if (result >= 0) {
            stamp = {static_cast<std::uint16_t>(registers.cx),
                     static_cast<std::uint16_t>(registers.dx)};
        }
        return succeeded(result);
    }

    DosResult setFileStamp(std::uint16_t handle, DosStamp stamp) override {
        Registers registers{
            .ax = function(0x57, 0x01), .bx = handle, .cx = stamp.time, .dx = stamp.date};
        return succeeded(call(registers));
    }

    DosResult trueName(const char* name, DosPathBuffer& canonical) override {
        canonical.fill('\0');
        Registers registers{
            .ax = function(0x60), .si = address(name), .di = address(canonical.data())};
        const DosResult result = call(registers);
        return result < 0 ? result : lengthOf(canonical.data(), canonical.size());
    }

    DosResult findEntry(const char* name, DosEntry& entry) override {
        // The transfer area is the program's own from the first search on: DOS's default one
        // lies in the PSP, over the command tail.
        static std::array<std::uint8_t, 43> area;
        Registers setArea{.ax = function(0x1A), .dx = address(area.data())};
        interrupt21(setArea);
        Registers registers{.ax = function(0x4E), .cx = SEARCHED_ATTRIBUTES, .dx = address(name)};
        const DosResult result = call(registers);
        if (result < 0) {
            return result;
        }
        std::memcpy(&entry.stamp.time, &area[FOUND_TIME_AT], sizeof entry.stamp.time);
        std::memcpy(&entry.stamp.date, &area[FOUND_DATE_AT], sizeof entry.stamp.date);
        std::memcpy(&entry.size, &area[FOUND_SIZE_AT], sizeof entry.size);
        entry.attributes = area[FOUND_ATTRIBUTES_AT];
        return 0;
    }

    DosResult deviceInformation(std::uint16_t handle) override {
        Registers registers{.ax = function(0x44, 0x00), .bx = handle};
        const DosResult result = call(registers);
        return result < 0 ? result : static_cast<DosResult>(registers.dx & 0xFFFF);
    }

    DosResult lockRegion(std::uint16_t handle, std::uint32_t offset, std::uint32_t length,
                         bool lock) override {
        Registers registers{.ax = function(0x5C, lock ? 0x00 : 0x01),
                            .bx = handle,
                            .cx = offset >> 16,
                            .dx = offset & 0xFFFF,
                            .si = length >> 16,
                            .di = length & 0xFFFF};
        return succeeded(call(registers));
    }

    DosResult currentDrive() override {
        Registers registers{.ax = function(0x19)};
        interrupt21(registers);
        return static_cast<DosResult>(registers.ax & 0xFF);
    }

    DosResult currentFolder(std::uint8_t drive, DosFolderBuffer& folder) override {
        folder.fill('\0');
        Registers registers{.ax = function(0x47), .dx = drive, .si = address(folder.data())};
        const DosResult result = call(registers);
        return result < 0 ? result : lengthOf(folder.data(), folder.size());
    }

    DosResult extendedError() override { return lastExtendedError(); }

    std::uint16_t cursorPosition() override {
        Registers registers{.ax = function(0x03),
                            .bx = static_cast<std::uint32_t>(VIDEO_PAGE) << 8};
        interrupt10(registers);
        return static_cast<std::uint16_t>(registers.dx);
    }

    void placeCursor(std::uint8_t row, std::uint8_t column) override {
        Registers registers{.ax = function(0x02),
                            .bx = static_cast<std::uint32_t>(VIDEO_PAGE) << 8,
                            .dx = static_cast<std::uint32_t>(row) << 8 | column};
        interrupt10(registers);
    }

    void writeCharacter(char character, std::uint8_t attribute) override {
        Registers registers{.ax = function(0x09, static_cast<std::uint8_t>(character)),
                            .bx = static_cast<std::uint32_t>(VIDEO_PAGE) << 8 | attribute,
                            .cx = 1};
        interrupt10(registers);
    }

    void scrollUp(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
                  std::uint8_t lines, std::uint8_t attribute) override {
        Registers registers{.ax = function(0x06, lines),
                            .bx = static_cast<std::uint32_t>(attribute) << 8,
                            .cx = static_cast<std::uint32_t>(top) << 8 | left,
                            .dx = static_cast<std::uint32_t>(bottom) << 8 | right};
        interrupt10(registers);
    }

  private:
    // Calls that answer only success have AX undefined on it.
    static DosResult succeeded(DosResult result) { return result < 0 ? result : 0; }

    static DosResult lengthOf(const char* text, std::size_t room) {
        const void* end = std::memchr(text, '\0', room);
        return static_cast<DosResult>(end == nullptr ? room : static_cast<const char*>(end) - text);
    }
};

}  // namespace

DosCalls& dosCalls() {
    static SystemDosCalls calls;
    return calls;
}

}  // namespace touchlog
