#include "driver/help_text.h"

namespace touchlog {

void showHelp(Console& console) {
    for (const std::string_view line : HELP_TEXT) {
        console.writeOutputLine(line, Location::HelpOutput);
    }
}

}  // namespace touchlog
