#include <gtest/gtest.h>

#include "host/windows/device_names.h"

namespace touchlog {
namespace {

TEST(DeviceNames, AreRecognisedWhereverWindowsWouldTakeThem) {
    for (const char* name : {"CON", "con", "NUL", "nul.log", "PRN:", "AUX", "COM1", "com9.txt",
                             "LPT1:", "C:\\BBS\\COM2", "files/Lpt3.zip", "C:NUL", "CON .TXT",
                             "CONOUT$", "\\\\.\\PIPE\\board", "\\\\?\\C:\\OPUS.LOG", "COM\u00b9",
                             "lpt\u00b2.txt", "C:\\LPT\u00b3:"}) {
        EXPECT_TRUE(isDeviceName(name)) << name;
    }
    for (const char* name :
         {"OPUS.LOG", "CONFIG.SYS", "COM", "COM0", "COM10", "LPT", "NULL", "C:\\CON\\OPUS.LOG",
          "AUXILIARY.TXT", "", "C:", "COM\u2074", "COM\u00b9\u00b9"}) {
        EXPECT_FALSE(isDeviceName(name)) << name;
    }
}

}  // namespace
}  // namespace touchlog
