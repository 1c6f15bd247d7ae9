// The personality routine: reading a function's exception table (its LSDA, in
// .gcc_except_table) to find whether its current call has a landing pad for an exception, and
// the matching of a thrown type with a catch clause's (see exceptions.h for both).
//
// An SjLj table: the encodings of the landing pads' base (always omitted) and of the type table,
// the type table's offset, the call sites' encoding (which LLVM gives as udata4 and GCC's reader
// ignores), then the call sites, one pair of ULEB128 numbers each, the landing
// pad's number and the offset + 1 of its first action (0: a cleanup only); then the actions,
// pairs of SLEB128 numbers: a type filter (0 a cleanup, n > 0 the n-th type from the type table's
// end backwards, n < 0 a list of the types a function may throw) and the offset of the next
// action from this number's end (0: the last). The type table holds 4-byte type_info addresses.
#include <cstring>

#include "runtime/dos/exceptions.h"
#include "runtime/dos/program_end.h"

namespace {

constexpr std::uint8_t ENCODING_OMITTED = 0xFF;
constexpr std::uint8_t ENCODING_ABSOLUTE = 0x00;  // a pointer
constexpr std::uint8_t ENCODING_UNSIGNED_4 = 0x03;
constexpr std::size_t TYPE_ENTRY_SIZE = 4;

// What the compiler emits for a class: type_info's layout, the vtable pointer first; a
// __si_class_type_info adds its one base.
struct ClassTypeInfo {
    const void* vtable;
    const char* name;
};
struct SingleBaseTypeInfo {
    ClassTypeInfo self;
    const ClassTypeInfo* base;
};

// A LEB128 number's bits, seven from each byte, and how many bits it had.
struct Leb128 {
    std::uint32_t bits;
    unsigned width;
};

Leb128 readLeb128(const std::uint8_t*& at) {
    Leb128 number{0, 0};
    std::uint8_t byte;
    do {
        byte = *at++;
        number.bits |= static_cast<std::uint32_t>(byte & 0x7F) << number.width;
        number.width += 7;
    } while ((byte & 0x80) != 0);
    return number;
}

std::uint32_t readUnsigned(const std::uint8_t*& at) {
    return readLeb128(at).bits;
}

// The last bit read is the sign.
std::int32_t readSigned(const std::uint8_t*& at) {
    Leb128 number = readLeb128(at);
    if (number.width < 32 && (number.bits >> (number.width - 1) & 1) != 0) {
        number.bits |= ~0u << number.width;
    }
    return static_cast<std::int32_t>(number.bits);
}

}  // namespace

// The vtables that the type_info objects point to. Nothing calls through them (the runtime reads
// the objects as data), so they are only addresses to compare, with the two words of offset and
// type_info that a vtable pointer skips.
extern "C" const void* const _ZTVN10__cxxabiv117__class_type_infoE[4] = {};
extern "C" const void* const _ZTVN10__cxxabiv120__si_class_type_infoE[4] = {};

namespace {

const void* const SINGLE_BASE_VTABLE = &_ZTVN10__cxxabiv120__si_class_type_infoE[2];

// Equal type_infos: the same object, or two copies with the same mangled name. A name that
// starts with '*' is of a type local to its file, equal only to itself.
bool isSameType(const ClassTypeInfo* first, const ClassTypeInfo* second) {
    return first == second ||
           (first->name[0] != '*' && std::strcmp(first->name, second->name) == 0);
}

bool catches(const ClassTypeInfo* clause, const ClassTypeInfo* thrown) {
    if (clause == nullptr) {
        return true;  // catch (...)
    }
    for (const ClassTypeInfo* type = thrown; type != nullptr;) {
        if (isSameType(clause, type)) {
            return true;
        }
        type = type->vtable == SINGLE_BASE_VTABLE
                   ? reinterpret_cast<const SingleBaseTypeInfo*>(type)->base
                   : nullptr;
    }
    return false;
}

}  // namespace

namespace dos {

bool findLanding(const FunctionContext& context, const ExceptionHeader& exception,
                 Landing& landing) {
    if (context.callSite <= 0 || context.lsda == nullptr) {
        return false;  // a call with nothing to do
    }
    const std::uint8_t* at = context.lsda;
    if (*at++ != ENCODING_OMITTED) {
        endAbnormally("exception table with a landing pad base");
    }
    const std::uint8_t typeEncoding = *at++;
    const std::uint8_t* typeTableEnd = nullptr;
    if (typeEncoding != ENCODING_OMITTED) {
        if (typeEncoding != ENCODING_ABSOLUTE && typeEncoding != ENCODING_UNSIGNED_4) {
            endAbnormally("exception table with relative type entries");
        }
        const std::uint32_t offset = readUnsigned(at);
        typeTableEnd = at + offset;
    }
    ++at;  // the call sites' encoding: ULEB128 in an SjLj table, whatever it says
    const std::uint32_t callSitesSize = readUnsigned(at);
    const std::uint8_t* const actions = at + callSitesSize;

    std::uint32_t pad = 0;
    std::uint32_t action = 0;
    for (std::int32_t site = 0; site < context.callSite; ++site) {
        if (at >= actions) {
            endAbnormally("call site missing from its exception table");
        }
        pad = readUnsigned(at);
        action = readUnsigned(at);
    }
    landing.pad = static_cast<std::int32_t>(pad);
    landing.selector = 0;
    if (action == 0) {
        return true;  // a cleanup only
    }

    const auto* thrown = static_cast<const ClassTypeInfo*>(exception.type);
    bool cleans = false;
    for (const std::uint8_t* record = actions + action - 1; record != nullptr;) {
        const std::int32_t filter = readSigned(record);
        const std::uint8_t* const next = record;
        const std::int32_t offset = readSigned(record);
        if (filter > 0) {
            const ClassTypeInfo* clause;
            std::memcpy(&clause,
                        typeTableEnd - static_cast<std::uint32_t>(filter) * TYPE_ENTRY_SIZE,
                        sizeof clause);
            if (catches(clause, thrown)) {
                landing.selector = filter;
                return true;
            }
        } else if (filter < 0) {
            // A list of the types a function may throw, which C++20 only has as noexcept: its
            // landing pad ends the program.
            landing.selector = filter;
            return true;
        } else {
            cleans = true;
        }
        record = offset == 0 ? nullptr : next + offset;
    }
    return cleans;
}

}  // namespace dos

// The routine that each function's context names; the walk calls findLanding for every context
// instead, all code being the program's own.
extern "C" void __gxx_personality_sj0() {
    dos::endAbnormally("personality routine called");
}
