// Each INT 21h call of the calls layer on real files, in the current folder of drive C:, and the
// codes that DOS refuses with. A case of TRUENAME is its row in the table.
#include <array>
#include <cstring>

#include "checks.h"

namespace touchlog::proof {
namespace {

constexpr DosResult FILE_NOT_FOUND = -2;
constexpr DosResult PATH_NOT_FOUND = -3;
constexpr DosResult ACCESS_DENIED = -5;
constexpr DosResult INVALID_HANDLE = -6;
constexpr DosResult FILE_EXISTS = -80;

// A new file holding the text, closed again; false if that could not be done.
bool makeFile(DosCalls& calls, const char* name, std::string_view text) {
    calls.remove(name);
    const DosResult handle = calls.createNew(name, 0);
    if (handle < 0) {
        return false;
    }
    const auto file = static_cast<std::uint16_t>(handle);
    const DosResult written =
        calls.write(file, text.data(), static_cast<std::uint16_t>(text.size()));
    return calls.close(file) == 0 && written == static_cast<DosResult>(text.size());
}

// The file's text, or "(missing)", in a buffer that the next call reuses.
std::string_view textOf(DosCalls& calls, const char* name) {
    static std::array<char, 200> bytes;
    const DosResult handle = calls.open(name, DosAccess::Read, DosSharing::DenyWrite);
    if (handle < 0) {
        return "(missing)";
    }
    const DosResult count =
        calls.read(static_cast<std::uint16_t>(handle), bytes.data(), bytes.size());
    calls.close(static_cast<std::uint16_t>(handle));
    return count < 0 ? "(unread)" : std::string_view(bytes.data(), static_cast<std::size_t>(count));
}

}  // namespace

void checkCreateNew(Report& report, Context& context) {
    DosCalls& calls = context.calls;
    calls.remove("FRESH.DAT");
    const DosResult handle = calls.createNew("FRESH.DAT", 0);
    if (!report.expectEqual("a handle for a new file, past the five of DOS", handle >= 5, 1)) {
        return;
    }
    calls.write(static_cast<std::uint16_t>(handle), "kept", 4);
    calls.close(static_cast<std::uint16_t>(handle));
    report.expectEqual("createNew of an existing file", calls.createNew("FRESH.DAT", 0),
                       FILE_EXISTS);
    report.expectEqual("the existing file's text", textOf(calls, "FRESH.DAT"), "kept");
    report.expectEqual("the extended error after that", calls.extendedError(), 80);
    calls.remove("FRESH.DAT");
}

void checkReadWriteSeek(Report& report, Context& context) {
    DosCalls& calls = context.calls;
    calls.remove("RWS.DAT");
    const DosResult handle = calls.createNew("RWS.DAT", 0);
    if (!report.expectEqual("a handle's sign", handle >= 0, 1)) {
        return;
    }
    const auto file = static_cast<std::uint16_t>(handle);
    constexpr std::string_view TEXT = "0123456789abcdef";
    report.expectEqual("write", calls.write(file, TEXT.data(), TEXT.size()), TEXT.size());
    report.expectEqual("seek to the end", calls.seek(file, 0, DosSeekFrom::Current), TEXT.size());
    report.expectEqual("seek to 10", calls.seek(file, 10, DosSeekFrom::Start), 10);
    std::array<char, 32> bytes{};
    report.expectEqual("read from 10", calls.read(file, bytes.data(), bytes.size()), 6);
    report.expectEqual("the bytes read", std::string_view(bytes.data(), 6), "abcdef");
    report.expectEqual("read at the end", calls.read(file, bytes.data(), bytes.size()), 0);
    report.expectEqual("seek back from the end", calls.seek(file, -16, DosSeekFrom::End), 0);
    report.expectEqual("write over the start", calls.write(file, "AB", 2), 2);
    report.expectEqual("seek past the end", calls.seek(file, 70000, DosSeekFrom::Start), 70000);
    report.expectEqual("the size, from the end", calls.seek(file, 0, DosSeekFrom::End),
                       TEXT.size());
    calls.close(file);
    report.expectEqual("the file's text", textOf(calls, "RWS.DAT"), "AB23456789abcdef");
    calls.remove("RWS.DAT");
}

void checkCommitClose(Report& report, Context& context) {
    DosCalls& calls = context.calls;
    calls.remove("COMMIT.DAT");
    const DosResult handle = calls.createNew("COMMIT.DAT", 0);
    if (!report.expectEqual("a handle's sign", handle >= 0, 1)) {
        return;
    }
    const auto file = static_cast<std::uint16_t>(handle);
    calls.write(file, "committed", 9);
    report.expectEqual("commit", calls.commit(file), 0);
    report.expectEqual("close", calls.close(file), 0);
    report.expectEqual("commit of the closed handle", calls.commit(file), INVALID_HANDLE);
    report.expectEqual("close of the closed handle", calls.close(file), INVALID_HANDLE);
    report.expectEqual("the committed text", textOf(calls, "COMMIT.DAT"), "committed");
    calls.remove("COMMIT.DAT");
}

void checkRename(Report& report, Context& context) {
    DosCalls& calls = context.calls;
    if (!report.expect(makeFile(calls, "FROM.DAT", "from") && makeFile(calls, "TO.DAT", "to"),
                       "the files to rename could not be made")) {
        return;
    }
    report.expectEqual("rename onto an existing file", calls.rename("FROM.DAT", "TO.DAT"),
                       ACCESS_DENIED);
    report.expectEqual("the source after it", textOf(calls, "FROM.DAT"), "from");
    report.expectEqual("the target after it", textOf(calls, "TO.DAT"), "to");
    calls.remove("FREE.DAT");
    report.expectEqual("rename to a free name", calls.rename("FROM.DAT", "FREE.DAT"), 0);
    report.expectEqual("the renamed file", textOf(calls, "FREE.DAT"), "from");
    report.expectEqual("the old name's attributes", calls.attributes("FROM.DAT"), FILE_NOT_FOUND);
    report.expectEqual("rename of a missing file", calls.rename("FROM.DAT", "ELSE.DAT"),
                       FILE_NOT_FOUND);
    calls.remove("FREE.DAT");
    calls.remove("TO.DAT");
}

void checkRemove(Report& report, Context& context) {
    DosCalls& calls = context.calls;
    if (!report.expect(makeFile(calls, "GONE.DAT", "x"), "the file to remove could not be made")) {
        return;
    }
    report.expectEqual("remove", calls.remove("GONE.DAT"), 0);
    report.expectEqual("open after remove",
                       calls.open("GONE.DAT", DosAccess::Read, DosSharing::DenyNone),
                       FILE_NOT_FOUND);
    report.expectEqual("remove again", calls.remove("GONE.DAT"), FILE_NOT_FOUND);
    report.expectEqual("the extended error after that", calls.extendedError(), 2);
}

void checkTrueName(Report& report, Context& context) {
    constexpr std::array<const char*, 4> NAMES{"X.LOG", ".\\x.log", "C:\\X.LOG", "c:x.Log"};
    for (std::size_t index = 0; index < NAMES.size(); ++index) {
        DosPathBuffer canonical;
        const DosResult length = context.calls.trueName(NAMES[index], canonical);
        report.expectEqual(
            "TRUENAME",
            length < 0 ? std::string_view("(refused)")
                       : std::string_view(canonical.data(), static_cast<std::size_t>(length)),
            "C:\\X.LOG", static_cast<std::int64_t>(index));
    }
}

// Only the host can make a file read-only for DOSBox, which must not run as root: the file is
// named in the command tail where the harness has made one.
void checkReadOnly(Report& report, Context& context) {
    if (context.readOnlyName.empty()) {
        report.line("SKIP read-only: no read-only file named in the command tail");
        return;
    }
    char name[13] = {};
    if (!report.expect(context.readOnlyName.size() < sizeof name,
                       "a read-only file named by 8.3")) {
        return;
    }
    context.readOnlyName.copy(name, context.readOnlyName.size());
    DosCalls& calls = context.calls;
    for (const DosAccess access : {DosAccess::Write, DosAccess::ReadWrite}) {
        const DosResult refused = calls.open(name, access, DosSharing::DenyAll);
        report.expectEqual("open of the read-only file for writing, by access", refused,
                           ACCESS_DENIED, static_cast<std::int64_t>(access));
        if (refused >= 0) {
            calls.close(static_cast<std::uint16_t>(refused));
        }
    }
    const DosResult handle = calls.open(name, DosAccess::Read, DosSharing::DenyWrite);
    report.expectEqual("open of it for reading, its handle's sign", handle >= 0, 1);
    if (handle >= 0) {
        calls.close(static_cast<std::uint16_t>(handle));
    }
    report.expectEqual("its text afterwards", textOf(calls, name), "read-only\r\n");
}

void checkMissingFolder(Report& report, Context& context) {
    DosCalls& calls = context.calls;
    report.expectEqual("open in a missing folder",
                       calls.open("NOSUCH\\X.LOG", DosAccess::Read, DosSharing::DenyNone),
                       PATH_NOT_FOUND);
    report.expectEqual("createNew in a missing folder", calls.createNew("NOSUCH\\X.LOG", 0),
                       PATH_NOT_FOUND);
    report.expectEqual("the extended error after that", calls.extendedError(), 3);
    report.expectEqual("open of a missing file",
                       calls.open("NOSUCH.LOG", DosAccess::Read, DosSharing::DenyNone),
                       FILE_NOT_FOUND);
}

void checkStampsAndPlaces(Report& report, Context& context) {
    DosCalls& calls = context.calls;
    report.expectEqual("DOS 3.30 or later", calls.version() >= 0x031E, 1);
    report.expectEqual("the current drive", calls.currentDrive(), 2);
    DosFolderBuffer folder;
    report.expectEqual("the current folder's length", calls.currentFolder(0, folder), 0);
    report.expectEqual("the current folder of drive Q:", calls.currentFolder(17, folder), -15);

    calls.remove("STAMP.DAT");
    const DosResult handle = calls.createNew("STAMP.DAT", 0);
    if (!report.expectEqual("a handle's sign", handle >= 0, 1)) {
        return;
    }
    const auto file = static_cast<std::uint16_t>(handle);
    DosStamp stamp{};
    report.expectEqual("fileStamp", calls.fileStamp(file, stamp), 0);
    report.expect(stamp.date >> 9 >= 2020 - 1980, "the new file's year is before 2020");
    report.expectEqual("setFileStamp", calls.setFileStamp(file, stamp), 0);
    calls.close(file);
    report.expectEqual("fileStamp of the closed handle", calls.fileStamp(file, stamp),
                       INVALID_HANDLE);
    report.expectEqual("the attributes of a new file",
                       calls.attributes("STAMP.DAT") & ~ArchiveAttribute, 0);
    report.expectEqual("setAttributes", calls.setAttributes("STAMP.DAT", ArchiveAttribute), 0);
    calls.remove("STAMP.DAT");
}

}  // namespace touchlog::proof

namespace touchlog::proof {

void checkEntriesAndDevices(Report& report, Context& context) {
    DosCalls& calls = context.calls;
    if (!report.expect(makeFile(calls, "ENTRY.DAT", "twelve bytes"),
                       "the file to look at could not be made")) {
        return;
    }
    DosEntry entry{};
    report.expectEqual("findEntry of a file", calls.findEntry("ENTRY.DAT", entry), 0);
    report.expectEqual("its size", static_cast<std::int64_t>(entry.size), 12);
    report.expectEqual("its attributes", entry.attributes & ~ArchiveAttribute, 0);
    report.expect(entry.stamp.date >> 9 >= 2020 - 1980, "its year is before 2020");
    report.expectEqual("findEntry of a missing file", calls.findEntry("NONE.DAT", entry) < 0, 1);
    report.expectEqual("findEntry of a folder", calls.findEntry("PROOFDIR", entry), 0);
    report.expectEqual("a folder's attribute", entry.attributes & FolderAttribute, FolderAttribute);

    const DosResult file = calls.open("ENTRY.DAT", DosAccess::Read, DosSharing::DenyWrite);
    const DosResult device = calls.open("NUL", DosAccess::ReadWrite, DosSharing::Compatibility);
    if (report.expect(file >= 0 && device >= 0, "the file or NUL would not open")) {
        report.expectEqual("a file's device bit",
                           calls.deviceInformation(static_cast<std::uint16_t>(file)) &
                               DEVICE_INFORMATION_IS_DEVICE,
                           0);
        report.expectEqual("NUL's device bit",
                           calls.deviceInformation(static_cast<std::uint16_t>(device)) &
                               DEVICE_INFORMATION_IS_DEVICE,
                           DEVICE_INFORMATION_IS_DEVICE);
        // Without SHARE, DOS answers invalid function; with it, the lock holds until unlocked.
        const DosResult locked =
            calls.lockRegion(static_cast<std::uint16_t>(file), 0x7FFFFFF0, 1, true);
        report.expectEqual("a lock: taken, or no SHARE", locked == 0 || locked == -1, 1);
        if (locked == 0) {
            report.expectEqual(
                "the unlock",
                calls.lockRegion(static_cast<std::uint16_t>(file), 0x7FFFFFF0, 1, false), 0);
        }
    }
    calls.close(static_cast<std::uint16_t>(file));
    calls.close(static_cast<std::uint16_t>(device));
    calls.remove("ENTRY.DAT");
}

}  // namespace touchlog::proof
