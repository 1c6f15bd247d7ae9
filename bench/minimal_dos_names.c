/* The least a program can do for touchlog's job when the log names its uploads as DOS did, in any
 * case and with backslashes: the read-once limit (minimal_buffered.c), which first finds the file
 * that each upload record names. Each folder that a name leads through is listed once with
 * readdir and indexed by its names in capitals in a hash table; each part of a name is the entry
 * that the index finds for it (the one of exactly that spelling, else the first in byte order of
 * those that match ignoring case, else the part as written), and the file is dated through a look
 * at it, as minimal_looks.c dates it. It does no checks: it is the limit, not a program to use.
 * Usage: minimal_dos_names LOG TEMPORARY */
#define _GNU_SOURCE /* before any header, for syncfs */
#include <dirent.h>
#include <stdint.h>
#include <stdlib.h>

static const char* fileOfDosName(const char* name);
#define FILE_NAMED fileOfDosName
#define DATE_UPLOAD dateThroughLook
#include "minimal_buffered.c"

enum { MAX_FOLDERS = 64, MAX_PATH = 4096, PLACE_BITS = 40, AHEAD = 16 };
static const uint64_t PLACE_MASK = ((uint64_t)1 << PLACE_BITS) - 1;

/* A listed folder: its names one after the other, each ended by a NUL, and its index, whose
 * slots hold where a name starts, plus one, in their low bits and more bits of its hash above. */
struct Folder {
    char* path;
    char* names;
    size_t used;
    size_t room;
    uint64_t* slots;
    size_t slotCount;
};

static struct Folder folders[MAX_FOLDERS];
static int folderCount;

static const uint64_t EACH_BYTE = 0x0101010101010101;

/* Up to eight bytes of the name from `at`, the bytes past its end zero. */
static uint64_t wordAt(const char* name, size_t length, size_t at) {
    uint64_t word = 0;
    if (length - at >= 8) {
        memcpy(&word, name + at, 8);
        return word;
    }
    for (size_t i = length; i > at; --i) {
        word = word << 8 | (unsigned char)name[i - 1];
    }
    return word;
}

/* Each byte from a to z of the word made its capital, eight at a time. */
static uint64_t capitalsOf(uint64_t word) {
    const uint64_t low = word & (0x7f * EACH_BYTE);
    const uint64_t lower = (low + (0x80 - 'a') * EACH_BYTE) & ~(low + (0x80 - 'z' - 1) * EACH_BYTE) &
                           ~word & (0x80 * EACH_BYTE);
    return word - (lower >> 2);
}

/* The capitals eight bytes a step, FNV-1a's way with each word, stirred as MurmurHash3 ends, as
 * touchlog hashes them. */
static uint64_t hashOfCapitals(const char* name, size_t length) {
    uint64_t hash = 0xcbf29ce484222325 ^ length;
    for (size_t at = 0; at < length; at += 8) {
        hash = (hash ^ capitalsOf(wordAt(name, length, at))) * 0x100000001b3;
        hash ^= hash >> 29;
    }
    hash = (hash ^ (hash >> 33)) * 0xff51afd7ed558ccd;
    hash = (hash ^ (hash >> 33)) * 0xc4ceb9fe1a85ec53;
    return hash ^ (hash >> 33);
}

static size_t homeSlot(const struct Folder* folder, uint64_t hash) {
    return (size_t)(((unsigned __int128)hash * folder->slotCount) >> 64);
}

static size_t nextSlot(const struct Folder* folder, size_t at) {
    return at + 1 == folder->slotCount ? 0 : at + 1;
}

struct Hashed {
    size_t offset;
    uint64_t hash;
};

static void place(struct Folder* folder, const struct Hashed* name) {
    size_t at = homeSlot(folder, name->hash);
    while (folder->slots[at] != 0) {
        at = nextSlot(folder, at);
    }
    folder->slots[at] = (name->hash << PLACE_BITS) | (name->offset + 1);
}

static void addName(struct Folder* folder, const char* name) {
    const size_t length = strlen(name) + 1;
    if (folder->used + length > folder->room) {
        folder->room = 2 * (folder->used + length);
        folder->names = realloc(folder->names, folder->room);
    }
    memcpy(folder->names + folder->used, name, length);
    folder->used += length;
}

/* The folder of that path, listed and indexed when it is first asked for. */
static const struct Folder* listed(const char* path) {
    for (int i = 0; i < folderCount; ++i) {
        if (strcmp(folders[i].path, path) == 0) {
            return &folders[i];
        }
    }
    struct Folder* const folder = &folders[folderCount++];
    folder->path = strdup(path);
    DIR* const directory = opendir(path);
    size_t count = 0;
    const struct dirent* entry;
    while ((entry = readdir(directory)) != NULL) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            addName(folder, entry->d_name);
            ++count;
        }
    }
    closedir(directory);
    folder->slotCount = count + count / 2 + 1;
    folder->slots = calloc(folder->slotCount, sizeof *folder->slots);
    /* Each name is placed AHEAD names after its slot was asked of memory, as touchlog does. */
    struct Hashed ahead[AHEAD];
    size_t hashed = 0;
    for (size_t offset = 0; offset < folder->used; ++hashed) {
        const size_t length = strlen(folder->names + offset);
        struct Hashed* const next = &ahead[hashed % AHEAD];
        if (hashed >= AHEAD) {
            place(folder, next);
        }
        next->offset = offset;
        next->hash = hashOfCapitals(folder->names + offset, length);
        __builtin_prefetch(folder->slots + homeSlot(folder, next->hash), 1);
        offset += length + 1;
    }
    for (size_t i = hashed > AHEAD ? hashed - AHEAD : 0; i < hashed; ++i) {
        place(folder, &ahead[i % AHEAD]);
    }
    return folder;
}

static int equalInCapitals(const char* a, const char* b, size_t length) {
    for (size_t at = 0; at < length; at += 8) {
        if (capitalsOf(wordAt(a, length, at)) != capitalsOf(wordAt(b, length, at))) {
            return 0;
        }
    }
    return 1;
}

/* The entry that the index finds for the part, or nothing. */
static const char* entryOf(const struct Folder* folder, const char* part, size_t length) {
    const uint64_t hash = hashOfCapitals(part, length);
    const char* first = NULL;
    for (size_t at = homeSlot(folder, hash); folder->slots[at] != 0; at = nextSlot(folder, at)) {
        if ((folder->slots[at] & ~PLACE_MASK) != hash << PLACE_BITS) {
            continue;
        }
        const char* const name = folder->names + (folder->slots[at] & PLACE_MASK) - 1;
        if (strlen(name) != length || !equalInCapitals(name, part, length)) {
            continue;
        }
        if (memcmp(name, part, length) == 0) {
            return name;
        }
        if (first == NULL || strcmp(name, first) < 0) {
            first = name;
        }
    }
    return first;
}

/* The path of the file, each part found in its folder, the folders listed from the current one. */
static const char* fileOfDosName(const char* name) {
    static char path[MAX_PATH];
    size_t used = 0;
    while (1) {
        const char* const separator = strpbrk(name, "\\/");
        const size_t length = separator != NULL ? (size_t)(separator - name) : strlen(name);
        if (length > 0) {
            path[used] = 0;
            const char* const entry = entryOf(listed(used == 0 ? "." : path), name, length);
            memcpy(path + used, entry != NULL ? entry : name, length);
            used += length;
        }
        if (separator == NULL) {
            break;
        }
        path[used++] = '/';
        name = separator + 1;
    }
    path[used] = 0;
    return path;
}
