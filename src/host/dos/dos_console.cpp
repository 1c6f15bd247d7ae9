// The screen is 25 rows of 80 columns on the BIOS's page 0. The outlets keep the cursor's place
// themselves, so that text is drawn one character after another without asking the BIOS where the
// cursor is, and show it where the text ends. A line that reaches the last column goes on at the
// next row, as a new line would.
#include "host/dos/dos_console.h"

#include <string_view>

#include "host/dos/dos_names.h"
#include "host/screen_console.h"

namespace touchlog {
namespace {

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;
constexpr int SCROLL_TOP_ROW = 2;              // row 1 stays, as the heading of what scrolls
constexpr int SCROLL_BOTTOM_ROW = 24;          // row 25 stays too
constexpr std::uint8_t NORMAL_COLOURS = 0x07;  // grey on black
constexpr LineEnds DOS_LINE_ENDS{.screen = "\r\n", .stream = "\r\n", .output = "\r\n"};

// The text screen through the BIOS, and standard output through DOS.
class DosOutlets final : public ConsoleOutlets {
  public:
    explicit DosOutlets(DosCalls& calls) : calls_(calls) {}

    // Every DOS program has the screen, whatever its standard output is redirected to.
    bool openScreen() override { return true; }

    void clearScreen() override {
        calls_.scrollUp(0, 0, ROWS - 1, COLUMNS - 1, 0, NORMAL_COLOURS);
        placeCursor(1, 1);
    }

    void placeCursor(int row, int column) override {
        row_ = row;
        column_ = column;
        started_ = true;
        showCursor();
    }

    // A CR goes to column 1 and a LF to the next row, as DOS's own output does.
    void send(std::string_view bytes) override {
        startFromCursor();
        for (const char character : bytes) {
            if (character == '\r') {
                column_ = 1;
            } else if (character == '\n') {
                advanceRow();
            } else {
                if (column_ > COLUMNS) {
                    column_ = 1;
                    advanceRow();
                }
                calls_.placeCursor(static_cast<std::uint8_t>(row_ - 1),
                                   static_cast<std::uint8_t>(column_ - 1));
                calls_.writeCharacter(character, NORMAL_COLOURS);
                ++column_;
            }
        }
        showCursor();
    }

    void writeOutput(std::string_view bytes, Location location) override {
        while (!bytes.empty()) {
            const DosResult written =
                orRaise(calls_.write(STANDARD_OUTPUT, bytes.data(),
                                     static_cast<std::uint16_t>(bytes.size())),
                        location);
            if (written == 0) {
                raiseFault(diskFullFault(), location);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

  private:
    void startFromCursor() {
        if (!started_) {
            const std::uint16_t cursor = calls_.cursorPosition();
            row_ = (cursor >> 8) + 1;
            column_ = (cursor & 0xFF) + 1;
            started_ = true;
        }
    }

    // Rows 2 to 24 scroll when the cursor is already on row 24 or 25.
    void advanceRow() {
        if (row_ >= SCROLL_BOTTOM_ROW) {
            calls_.scrollUp(SCROLL_TOP_ROW - 1, 0, SCROLL_BOTTOM_ROW - 1, COLUMNS - 1, 1,
                            NORMAL_COLOURS);
            row_ = SCROLL_BOTTOM_ROW;
        } else {
            ++row_;
        }
    }

    void showCursor() {
        const int column = column_ > COLUMNS ? COLUMNS : column_;
        calls_.placeCursor(static_cast<std::uint8_t>(row_ - 1),
                           static_cast<std::uint8_t>(column - 1));
    }

    DosCalls& calls_;
    int row_ = 1;
    int column_ = 1;
    bool started_ = false;
};

}  // namespace

Console& dosConsole(DosCalls& calls) {
    static DosOutlets outlets(calls);
    static ScreenConsole console(outlets, DOS_LINE_ENDS);
    return console;
}

}  // namespace touchlog
