// The screen is 25 rows of 80 columns on the BIOS's page 0. The console keeps the cursor's place
// itself, so that text is drawn one character after another without asking the BIOS where the
// cursor is, and shows it where the text ends. A line that reaches the last column goes on at
// the next row, as a new line would.
#include "host/dos/dos_console.h"

#include <string_view>

namespace touchlog {
namespace {

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;
constexpr int SCROLL_TOP_ROW = 2;              // row 1 stays, as the heading of what scrolls
constexpr int SCROLL_BOTTOM_ROW = 24;          // row 25 stays too
constexpr std::uint8_t NORMAL_COLOURS = 0x07;  // grey on black
constexpr std::string_view LINE_END = "\r\n";

class DosConsole final : public Console {
  public:
    explicit DosConsole(DosCalls& calls) : calls_(calls) {}

    void clearScreen() override {
        calls_.scrollUp(0, 0, ROWS - 1, COLUMNS - 1, 0, NORMAL_COLOURS);
        placeCursor(1, 1);
    }

    void write(std::string_view text) override {
        startFromCursor();
        for (const char character : text) {
            if (column_ > COLUMNS) {
                advanceRow();
            }
            calls_.placeCursor(static_cast<std::uint8_t>(row_ - 1),
                               static_cast<std::uint8_t>(column_ - 1));
            calls_.writeCharacter(character, NORMAL_COLOURS);
            ++column_;
        }
        showCursor();
    }

    void newLine() override {
        startFromCursor();
        advanceRow();
        showCursor();
    }

    void placeCursor(int row, int column) override {
        row_ = row;
        column_ = column;
        started_ = true;
        showCursor();
    }

    // Someone always watches a DOS screen.
    void showNote(std::string_view text) override {
        write(text);
        newLine();
    }

    // DOS's prompt begins a line of its own only where the cursor is at a line's start.
    void endOutput() override {
        startFromCursor();
        if (column_ != 1) {
            newLine();
        }
    }

    void writeOutputLine(std::string_view text, Location location) override {
        writeOutput(text, location);
        writeOutput(LINE_END, location);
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
        column_ = 1;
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

    void writeOutput(std::string_view bytes, Location location) {
        while (!bytes.empty()) {
            const DosResult written = calls_.write(STANDARD_OUTPUT, bytes.data(),
                                                   static_cast<std::uint16_t>(bytes.size()));
            if (written < 0) {
                raiseFault(faultOf(written), location);
            }
            if (written == 0) {
                raiseFault(diskFullFault(), location);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    DosCalls& calls_;
    int row_ = 1;
    int column_ = 1;
    bool started_ = false;
};

}  // namespace

Console& dosConsole(DosCalls& calls) {
    static DosConsole console(calls);
    return console;
}

}  // namespace touchlog
