#include "host/screen_console.h"

namespace touchlog {

bool ScreenConsole::onScreen() {
    if (target_ == Target::Undecided) {
        target_ = outlets_.openScreen() ? Target::Screen : Target::Stream;
    }
    return target_ == Target::Screen;
}

void ScreenConsole::clearScreen() {
    if (onScreen()) {
        outlets_.clearScreen();
    }
    started_ = true;
}

void ScreenConsole::write(std::string_view text) {
    onScreen();
    outlets_.send(text);
    started_ = true;
    lineOpen_ = lineOpen_ || !text.empty();
}

// A stream has no screen to set the first line apart from, so nothing comes before it.
void ScreenConsole::newLine() {
    if (onScreen()) {
        outlets_.send(lineEnds_.screen);
    } else if (started_) {
        outlets_.send(lineEnds_.stream);
    }
    lineOpen_ = false;
}

void ScreenConsole::placeCursor(int row, int column) {
    if (onScreen()) {
        outlets_.placeCursor(row, column);
    }
}

// Where someone watches; a journal or a mail from cron gets only what went wrong.
void ScreenConsole::showNote(std::string_view text) {
    if (onScreen()) {
        outlets_.send(text);
        outlets_.send(lineEnds_.screen);
    }
}

// A shell's prompt would join a line left open on the screen, where DOS began its prompt on a
// new line; a stream only ever holds whole lines.
void ScreenConsole::endOutput() {
    if (lineOpen_) {
        outlets_.send(target_ == Target::Screen ? lineEnds_.screen : lineEnds_.stream);
        lineOpen_ = false;
    }
}

void ScreenConsole::writeOutputLine(std::string_view text, Location location) {
    outlets_.writeOutput(text, location);
    outlets_.writeOutput(lineEnds_.output, location);
}

}  // namespace touchlog
