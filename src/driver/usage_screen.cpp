#include "driver/usage_screen.h"

namespace touchlog {

void showUsageScreen(Console& console) {
    console.clearScreen();
    for (const std::string_view line : USAGE_TEXT) {
        if (!line.empty()) {
            console.write(line);
        }
        console.newLine();
    }
    console.placeCursor(USAGE_CURSOR_ROW, USAGE_CURSOR_COLUMN);
}

}  // namespace touchlog
