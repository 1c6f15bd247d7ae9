#include <gtest/gtest.h>

#include "host/device_names.h"

namespace touchlog {
namespace {

TEST(DeviceNames, AreRecognisedWhereverWindowsWouldTakeThem) {
    for (const char* name :
         {"CON", "con", "NUL", "nul.log", "PRN:", "AUX", "COM1", "com9.txt",
          "LPT1:", "C:\\BBS\\COM2", "files/Lpt3.zip", "C:NUL", "CON .TXT", "CONOUT$", "COM\u00b9",
          "lpt\u00b2.txt", "C:\\LPT\u00b3:", "\\\\?\\C:\\BBS\\NUL"}) {
        EXPECT_TRUE(isDeviceName(name)) << name;
    }
    for (const char* name :
         {"OPUS.LOG", "CONFIG.SYS", "COM", "COM0", "COM10", "LPT", "NULL", "C:\\CON\\OPUS.LOG",
          "AUXILIARY.TXT", "", "C:", "COM\u2074", "COM\u00b9\u00b9"}) {
        EXPECT_FALSE(isDeviceName(name)) << name;
    }
}

// A named pipe's server sees a client as soon as the name is opened, so these must never be.
TEST(DeviceNames, TheDeviceNamespaceInEverySpelling) {
    for (const char* name : {"\\\\.\\PIPE\\board",
                             "//./pipe/board",
                             "\\/.\\pipe\\board",
                             "/\\./pipe/board",
                             "\\\\.\\C:\\OPUS.LOG",
                             "\\\\.",
                             "\\\\?",
                             "\\??\\pipe\\board",
                             "/?\?/pipe/board",
                             "\\??\\C:\\OPUS.LOG",
                             "//?/C:/OPUS.LOG",
                             "\\\\?/C:\\OPUS.LOG",
                             "\\\\?\\pipe\\board",
                             "\\\\?\\GLOBALROOT\\Device\\NamedPipe\\board",
                             "\\\\?\\Volume{8a1d4e2c-0000-0000-0000-100000000000}\\OPUS.LOG",
                             "\\\\?\\C:",
                             "\\\\?\\C:OPUS.LOG",
                             "\\\\?\\C:/OPUS.LOG",
                             "\\\\?\\PhysicalDrive0",
                             "\\\\?\\UNC\\server\\pipe\\board",
                             "\\\\?\\unc\\server\\MailSlot\\board",
                             "\\\\server\\PIPE\\board",
                             "//localhost/pipe/board",
                             "\\\\server\\pipe",
                             "\\\\server\\pipe. \\board",
                             "\\\\server\\mailslot\\board",
                             "\\\\server\\IPC$\\x"}) {
        EXPECT_TRUE(isDeviceName(name)) << name;
    }
}

TEST(DeviceNames, DrivesAndSharesInTheirUntouchedSpelling) {
    for (const char* name :
         {"\\\\?\\C:\\OPUS.LOG", "\\\\?\\z:\\BBS\\OPUS.LOG", "\\\\?\\UNC\\server\\bbs\\OPUS.LOG",
          "\\\\server\\bbs\\OPUS.LOG", "//server/bbs/OPUS.LOG", "\\\\server\\pipes\\OPUS.LOG",
          "\\\\server\\bbs\\PIPE\\OPUS.LOG", "C:\\PIPE\\OPUS.LOG", "\\\\.server\\bbs\\OPUS.LOG",
          "\\\\server", "\\BBS\\OPUS.LOG", "?\\OPUS.LOG"}) {
        EXPECT_FALSE(isDeviceName(name)) << name;
    }
}

}  // namespace
}  // namespace touchlog
