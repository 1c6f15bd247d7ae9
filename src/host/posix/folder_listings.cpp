#include "host/posix/folder_listings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#include "host/ascii.h"
#include "host/posix/posix_calls.h"

namespace touchlog {
namespace {

// The index of a listing is a hash table with open addressing: each entry sits in the first free
// slot from the one that the hash of its name in capitals points to, and a search walks from
// there to the next free slot. A slot holds the place of its name (below) in its low 40 bits, and
// 24 more bits of the hash above them, so that most entries that are not the part's are passed
// over without reading their names. Names that differ only in case all have their slots: which
// of them a part means is chosen when it is searched.
constexpr std::uint64_t FREE_SLOT = 0;
constexpr int PLACE_BITS = 40;
constexpr std::uint64_t PLACE_MASK = (std::uint64_t{1} << PLACE_BITS) - 1;

// Before each name, its length in two bytes, the low one first: a name of a noted new file may
// hold any byte, and no entry that a folder lists is longer, since its whole record's length in a
// listing is 16 bits.
constexpr std::size_t LENGTH_BYTES = 2;
constexpr std::size_t MAX_NAME_LENGTH = 0xffff;

// The names fill blocks, each name whole in one, so that a listing grows without copying what it
// holds: the first block small, for the many folders of a few files, each next one twice the last
// up to NAMES_BLOCK. A name's place is its block's number times NAMES_BLOCK, and where the name
// starts in the block, after its length: never 0, which is a free slot.
constexpr std::size_t FIRST_NAMES_BLOCK = 4096;
constexpr std::size_t NAMES_BLOCK = std::size_t{1} << 20;
constexpr std::size_t MAX_BLOCKS = (PLACE_MASK + 1) / NAMES_BLOCK;
static_assert(NAMES_BLOCK >= LENGTH_BYTES + MAX_NAME_LENGTH);
constexpr std::size_t NAMES_AHEAD = 16;  // hashed before the first of them takes its slot

constexpr std::uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3;
constexpr std::uint64_t MIX_FIRST = 0xff51afd7ed558ccd;
constexpr std::uint64_t MIX_SECOND = 0xc4ceb9fe1a85ec53;

// A folder that the run may look into but not read: its names are taken as written. So they are
// when no descriptor is left to read it with, since whatever is then done with a name needs a
// descriptor too and fails with the same error at its own step.
bool mayNotBeRead(int error) {
    return error == -EACCES || error == -EPERM || error == -EMFILE || error == -ENFILE;
}

constexpr std::uint64_t EACH_BYTE = 0x0101010101010101;
constexpr std::size_t WORD = sizeof(std::uint64_t);

// Up to eight bytes of the name from `at`, as one word, the bytes past its end zero.
std::uint64_t wordAt(std::string_view name, std::size_t at) {
    std::uint64_t word = 0;
    if (name.size() - at >= WORD) {
        std::memcpy(&word, name.data() + at, WORD);
        return word;
    }
    for (std::size_t i = name.size(); i > at; --i) {
        word = word << 8 | static_cast<unsigned char>(name[i - 1]);
    }
    return word;
}

// The word with each byte from a to z made its capital, eight at a time: a byte is one of them
// when its low seven bits, with its high bit clear, lie from 'a' up to 'z'.
constexpr std::uint64_t capitalsOf(std::uint64_t word) {
    const std::uint64_t low = word & (0x7f * EACH_BYTE);
    const std::uint64_t fromA = low + (0x80 - 'a') * EACH_BYTE;
    const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * EACH_BYTE;
    const std::uint64_t lower = fromA & ~pastZ & ~word & (0x80 * EACH_BYTE);
    return word - (lower >> 2);  // 0x80 >> 2 is what a capital lies below its small letter
}
static_assert(capitalsOf(0x7a61'7b60'5a41'e1ffULL) == 0x5a41'7b60'5a41'e1ffULL);

// The name in capitals, eight bytes a step, FNV-1a's way with each word, its bits then stirred
// as MurmurHash3 ends, so that the slot, which the high bits choose, and the bits that the slot
// keeps, the low ones, each depend on every byte.
std::uint64_t hashOfCapitals(std::string_view name) {
    std::uint64_t hash = FNV_OFFSET_BASIS ^ name.size();
    for (std::size_t at = 0; at < name.size(); at += WORD) {
        hash = (hash ^ capitalsOf(wordAt(name, at))) * FNV_PRIME;
        hash ^= hash >> 29;
    }
    hash = (hash ^ (hash >> 33)) * MIX_FIRST;
    hash = (hash ^ (hash >> 33)) * MIX_SECOND;
    return hash ^ (hash >> 33);
}

// equalIgnoringAsciiCase, eight bytes a step.
bool equalInCapitals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t at = 0; at < a.size(); at += WORD) {
        if (capitalsOf(wordAt(a, at)) != capitalsOf(wordAt(b, at))) {
            return false;
        }
    }
    return true;
}

// Room for the entries and half as many again, so that a search meets a free slot after a few.
std::size_t slotsFor(std::size_t entries) {
    return entries + entries / 2 + 1;
}

// Files that the run makes take the free slots until three in four are taken.
bool isCrowded(const FolderListing& listing) {
    return 4 * listing.count > 3 * listing.slots.size();
}

// The slot that the hash points to: the hash's place in [0, 2^64) scaled to the table's size.
std::size_t homeSlot(const std::vector<std::uint64_t>& slots, std::uint64_t hash) {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * slots.size()) >> 64);
}

std::size_t nextSlot(const std::vector<std::uint64_t>& slots, std::size_t at) {
    return at + 1 == slots.size() ? 0 : at + 1;
}

// The bits of the hash that a slot keeps, where the slot keeps them.
std::uint64_t keptBits(std::uint64_t hash) {
    return hash << PLACE_BITS;
}

bool keepsHashOf(std::uint64_t slot, std::uint64_t hash) {
    return (slot & ~PLACE_MASK) == keptBits(hash);
}

std::string_view nameAt(const FolderListing& listing, std::uint64_t place) {
    const std::string& block = listing.blocks[place / NAMES_BLOCK];
    const std::size_t start = place % NAMES_BLOCK;
    const auto low = static_cast<unsigned char>(block[start - LENGTH_BYTES]);
    const auto high = static_cast<unsigned char>(block[start - LENGTH_BYTES + 1]);
    return std::string_view(block).substr(start, low | std::size_t{high} << 8);
}

// The room of the block that comes after that many.
std::size_t roomOfBlock(std::size_t blocksBefore) {
    std::size_t room = FIRST_NAMES_BLOCK;
    for (std::size_t i = 0; i < blocksBefore && room < NAMES_BLOCK; ++i) {
        room *= 2;
    }
    return room;
}

bool hasRoomFor(const std::string& block, std::string_view name) {
    return block.size() + LENGTH_BYTES + name.size() <= std::min(block.capacity(), NAMES_BLOCK);
}

// Puts the name after the others, in a new block when the last one has no room for it; its place.
std::uint64_t appendName(FolderListing& listing, std::string_view name) {
    if (name.size() > MAX_NAME_LENGTH) {
        throw std::bad_alloc();  // no folder lists it, and the run cannot have made it
    }
    if (listing.blocks.empty() || !hasRoomFor(listing.blocks.back(), name)) {
        if (listing.blocks.size() == MAX_BLOCKS) {
            throw std::bad_alloc();  // more than the index can point into
        }
        const std::size_t room = roomOfBlock(listing.blocks.size());
        listing.blocks.emplace_back().reserve(std::max(room, LENGTH_BYTES + name.size()));
    }
    listing.holdsBackslash |= name.find('\\') != std::string_view::npos;
    std::string& block = listing.blocks.back();
    const char length[LENGTH_BYTES] = {static_cast<char>(name.size() & 0xff),
                                       static_cast<char>(name.size() >> 8)};
    block.append(length, LENGTH_BYTES).append(name);
    ++listing.count;
    return (listing.blocks.size() - 1) * NAMES_BLOCK + block.size() - name.size();
}

// The place of a name of the listing, and the hash of its capitals.
struct HashedName {
    std::uint64_t place;
    std::uint64_t hash;
};

void takeSlot(std::vector<std::uint64_t>& slots, HashedName name) {
    std::size_t at = homeSlot(slots, name.hash);
    while (slots[at] != FREE_SLOT) {
        at = nextSlot(slots, at);
    }
    slots[at] = keptBits(name.hash) | name.place;
}

// Indexes every name of the listing, in a table with room for `entries`. Each name is placed
// only once NAMES_AHEAD more have been hashed, and its slot was asked of memory when it was
// hashed: in a table larger than the caches, every name would otherwise wait for its slot.
void indexNames(FolderListing& listing, std::size_t entries) {
    std::vector<std::uint64_t> slots(slotsFor(entries), FREE_SLOT);
    std::array<HashedName, NAMES_AHEAD> ahead{};
    std::size_t hashed = 0;
    for (std::size_t block = 0; block < listing.blocks.size(); ++block) {
        const std::uint64_t end = block * NAMES_BLOCK + listing.blocks[block].size();
        for (std::uint64_t place = block * NAMES_BLOCK + LENGTH_BYTES; place < end; ++hashed) {
            const std::string_view name = nameAt(listing, place);
            HashedName& next = ahead[hashed % NAMES_AHEAD];
            if (hashed >= NAMES_AHEAD) {
                takeSlot(slots, next);
            }
            next = {.place = place, .hash = hashOfCapitals(name)};
            __builtin_prefetch(&slots[homeSlot(slots, next.hash)], 1);
            place += name.size() + LENGTH_BYTES;
        }
    }
    for (std::size_t i = hashed - std::min(hashed, NAMES_AHEAD); i < hashed; ++i) {
        takeSlot(slots, ahead[i % NAMES_AHEAD]);
    }
    listing.slots = std::move(slots);
}

}  // namespace

void addEntry(FolderListing& listing, std::string_view name) {
    appendName(listing, name);
}

FolderId folderIdOf(const struct stat& status) {
    return FolderId{.device = status.st_dev, .inode = status.st_ino};
}

int listingOf(FolderIndex& index, PosixCalls& calls, int fd, FolderId folder,
              const FolderListing*& found) {
    found = nullptr;
    if (const auto known = index.folders.find(folder); known != index.folders.end()) {
        found = &known->second;
        return 0;
    }
    FolderListing listing;
    if (const int listed = calls.listFolder(fd, listing); listed < 0) {
        return mayNotBeRead(listed) ? 0 : listed;
    }
    indexNames(listing, listing.count);
    found = &index.folders.emplace(folder, std::move(listing)).first->second;
    return 0;
}

std::optional<std::string_view> matchingEntry(const FolderListing& listing, std::string_view part) {
    if (listing.slots.empty()) {
        return std::nullopt;  // never indexed, so never listed
    }
    // A DOS name as written, backslashes and all, is no entry of a folder without such names.
    if (!listing.holdsBackslash && part.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::uint64_t hash = hashOfCapitals(part);
    std::optional<std::string_view> firstInByteOrder;
    for (std::size_t at = homeSlot(listing.slots, hash); listing.slots[at] != FREE_SLOT;
         at = nextSlot(listing.slots, at)) {
        if (!keepsHashOf(listing.slots[at], hash)) {
            continue;
        }
        const std::string_view name = nameAt(listing, listing.slots[at] & PLACE_MASK);
        if (name == part) {
            return name;
        }
        if (equalInCapitals(name, part) && (!firstInByteOrder || name < *firstInByteOrder)) {
            firstInByteOrder = name;
        }
    }
    return firstInByteOrder;
}

void addNewFile(FolderIndex& index, FolderId folder, std::string_view name) {
    const auto known = index.folders.find(folder);
    if (known == index.folders.end()) {
        return;  // listed when it is first needed, with the new file in it
    }
    FolderListing& listing = known->second;
    if (matchingEntry(listing, name) == name) {
        return;
    }
    // Found as a listing would have found it, by the same rule among names that differ in case.
    const std::uint64_t place = appendName(listing, name);
    if (isCrowded(listing)) {
        indexNames(listing, 2 * listing.count);  // room for as many again as it holds
    } else {
        takeSlot(listing.slots, {.place = place, .hash = hashOfCapitals(name)});
    }
}

}  // namespace touchlog
