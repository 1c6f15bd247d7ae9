// The text screen that the usage screen and the failure line are drawn on, and the program's
// standard output beside it. What is drawn goes to the screen itself, so redirecting standard
// output changes nothing there; only writeOutputLine writes to standard output.
#pragma once

#include <string_view>

#include "failure/failure.h"

namespace touchlog {

/// Rows and columns count from 1 at the top left of a screen of 25 rows by 80 columns. Nothing
/// written to the console can fail: trouble with the screen is not the log's trouble.
class Console {
  public:
    virtual ~Console() = default;

    /// Blanks every cell in the normal colours and puts the cursor at row 1, column 1.
    virtual void clearScreen() = 0;

    /// Writes the text at the cursor, which ends up after its last character.
    virtual void write(std::string_view text) = 0;

    /// Moves the cursor to column 1 of the next row, scrolling rows 2 to 24 up when the cursor
    /// is on row 24 or 25.
    virtual void newLine() = 0;

    /// Puts the cursor at the row and column.
    virtual void placeCursor(int row, int column) = 0;

    /// On a terminal, where someone watches, writes the text on a line of its own; elsewhere
    /// (a journal, a mail from cron) nothing. For what the run is doing, never for a failure.
    virtual void showNote(std::string_view text) = 0;

    /// Called once when the run ends, after everything else has been drawn. On a terminal, a
    /// line left open is ended, so that what the shell prints next starts a line of its own.
    virtual void endOutput() = 0;

    /// Writes one line to the program's standard output, where whoever asked for it can take it:
    /// this is not the screen. Unlike the screen, it can fail: a refusal throws its Failure at
    /// the location.
    virtual void writeOutputLine(std::string_view text, Location location) = 0;
};

}  // namespace touchlog
