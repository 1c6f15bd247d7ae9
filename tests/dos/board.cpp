// OPUS.EXE: a board for the nightly test (tests/dos/nightly_test.sh), in the current folder, as
// RUNBBS.BAT starts it night after night. Each start looks at what the night's TOUCHLOG did to
// the uploads, then, for five nights, plays a day of the board and leaves at its event:
//   - every upload of the night before has a new date (TOUCHLOG dated it), and every older one
//     the date it had the night before (no upload is dated twice); a missing one has been made;
//   - it appends lines and two upload records to OPUS.LOG, and the same lines to ALL.TXT, its
//     own record of what it wrote; one record names a file that it writes, one a file that no
//     one has made;
//   - it waits 2.2 seconds, so that a date that TOUCHLOG gives differs from its own, as DOS dates
//     in steps of two seconds, and notes the date of each upload in BOARD.DAT;
//   - it leaves with ERRORLEVEL 50, the event; after the fifth night, with 0: the board is down.
// What did not hold is a line in BOARD.ERR.
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "bios_ticks.h"
#include "host/dos/dos_calls.h"

namespace {

using namespace touchlog;

constexpr int NIGHTS = 5;
constexpr int EVENT_LEVEL = 50;
constexpr std::uint32_t WAIT_TICKS = 40;  // 2.2 s at 18.2 ticks a second
constexpr std::size_t MAX_UPLOADS = 2 * NIGHTS;

// What BOARD.DAT keeps, as it is in memory.
struct Upload {
    std::array<char, 13> name;
    std::uint32_t stamp;  // DOS date << 16 | time, 0 where the file was missing
    std::int32_t night;
};
struct State {
    std::int32_t night;
    std::int32_t uploads;
    std::array<Upload, MAX_UPLOADS> upload;
};

State state{};


// The file's DOS date and time, or 0 where there is none.
std::uint32_t stampOf(const char* name) {
    DosEntry entry{};
    if (dosCalls().findEntry(name, entry) < 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(entry.stamp.date) << 16 | entry.stamp.time;
}

// Appends the bytes to the file, made where it is missing.
void append(const char* name, std::string_view bytes) {
    DosCalls& calls = dosCalls();
    DosResult file = calls.open(name, DosAccess::ReadWrite, DosSharing::Compatibility);
    if (file < 0) {
        file = calls.createNew(name, 0);
    }
    const auto handle = static_cast<std::uint16_t>(file);
    calls.seek(handle, 0, DosSeekFrom::End);
    calls.write(handle, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    calls.close(handle);
}

void complain(std::string_view what, const char* name) {
    append("BOARD.ERR", what);
    append("BOARD.ERR", name);
    append("BOARD.ERR", "\r\n");
}

void loadState() {
    DosCalls& calls = dosCalls();
    const DosResult file = calls.open("BOARD.DAT", DosAccess::Read, DosSharing::DenyNone);
    if (file >= 0) {
        calls.read(static_cast<std::uint16_t>(file), &state, sizeof state);
        calls.close(static_cast<std::uint16_t>(file));
    }
}

void saveState() {
    DosCalls& calls = dosCalls();
    calls.remove("BOARD.DAT");
    const DosResult file = calls.createNew("BOARD.DAT", 0);
    calls.write(static_cast<std::uint16_t>(file), &state, sizeof state);
    calls.close(static_cast<std::uint16_t>(file));
}

// What the night's TOUCHLOG did: the night before's uploads dated, the older ones left alone.
void lookAtUploads() {
    for (std::int32_t at = 0; at < state.uploads; ++at) {
        Upload& upload = state.upload[static_cast<std::size_t>(at)];
        const std::uint32_t now = stampOf(upload.name.data());
        if (now == 0) {
            complain("missing: ", upload.name.data());
        } else if (upload.night == state.night && upload.stamp != 0 && now <= upload.stamp) {
            complain("not dated: ", upload.name.data());
        } else if (upload.night < state.night && now != upload.stamp) {
            complain("dated again: ", upload.name.data());
        }
        upload.stamp = now;
    }
}

void addUpload(const char* name, std::string_view bytes) {
    Upload& upload = state.upload[static_cast<std::size_t>(state.uploads++)];
    std::memcpy(upload.name.data(), name, std::strlen(name) + 1);
    upload.night = state.night;
    if (!bytes.empty()) {
        append(name, bytes);
    }
}

// A line of the day, in OPUS.LOG and in ALL.TXT.
void logLine(std::string_view text) {
    append("OPUS.LOG", text);
    append("OPUS.LOG", "\r\n");
    append("ALL.TXT", text);
    append("ALL.TXT", "\r\n");
}

void playDay() {
    ++state.night;
    const char digit = static_cast<char>('0' + state.night);
    std::array<char, 13> written{"UPLOAD0.ZIP"};
    std::array<char, 13> missing{"MISSING0.ZIP"};
    written[6] = digit;
    missing[7] = digit;
    std::array<char, 64> line{"= 12 Dec 10:00:00 caller of night 0 logged on"};
    line[34] = digit;
    logLine(line.data());
    addUpload(written.data(), "PK an upload of the night");
    constexpr std::string_view RECORD = "= 12 Dec 10:00:01 OPUS UL-  ";
    std::array<char, 64> record{};
    RECORD.copy(record.data(), RECORD.size());
    std::memcpy(record.data() + RECORD.size(), written.data(), written.size());
    logLine(record.data());
    addUpload(missing.data(), "");
    std::memcpy(record.data() + RECORD.size(), missing.data(), missing.size());
    logLine(record.data());
    logLine("= 12 Dec 10:00:02 caller logged off");

    const std::uint32_t start = biosTicks();
    while (biosTicks() - start < WAIT_TICKS) {
        asm volatile("hlt");
    }
    for (std::int32_t at = 0; at < state.uploads; ++at) {
        Upload& upload = state.upload[static_cast<std::size_t>(at)];
        if (upload.night == state.night) {
            upload.stamp = stampOf(upload.name.data());
        }
    }
}

}  // namespace

extern "C" int dosMain(const char*, unsigned) {
    loadState();
    lookAtUploads();
    if (state.night == NIGHTS) {
        saveState();
        return 0;
    }
    playDay();
    saveState();
    return EVENT_LEVEL;
}
