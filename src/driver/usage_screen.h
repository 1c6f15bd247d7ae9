// The screen shown when touchlog is started without a log's path.
#pragma once

#include <array>
#include <string_view>

#include "host/console.h"

namespace touchlog {

constexpr int USAGE_CURSOR_ROW = 24;
constexpr int USAGE_CURSOR_COLUMN = 1;

// Row n of the screen holds line n; the empty lines are rows left blank.
constexpr std::array<std::string_view, 23> USAGE_TEXT{
    "",
    "        TOUCHLOG  release 1.0  -  gives new uploads the date of the run.",
    "",
    "Written by the touchlog developers for every sysop whose board keeps a log of",
    "its uploads and whose listings of new files are made from the dates of those",
    "files.  Use it, copy it and share it.",
    "",
    "The purpose of this utility is to read your Opus log file and change the date",
    "of all newly uploaded files to the current date.  In this way, any listings of",
    "newly uploaded files that you generate will actually contain all of the new",
    "files.  The utility will read your log file, change the date on newly uploaded",
    "files, and mark your log file to avoid re-dating the same files the next time",
    "you run the program.",
    "",
    "The command you use to run this program is:",
    "",
    "                    TOUCHLOG [FILENAME]",
    "",
    "where [FILENAME] is the fully qualified name of your Opus log file.",
    "",
    "Example:            TOUCHLOG C:\\OPUS\\OPUS.LOG",
    "",
    "This program is not guaranteed in any way.  Use it at your own risk.",
};

/// Clears the screen, draws the usage text from row 1 and leaves the cursor at row 24, column 1.
void showUsageScreen(Console& console);

}  // namespace touchlog
