#pragma once

#include <QByteArray>

class TermScreen;

// The screen as the headless tools print it: one row per line with trailing
// blanks trimmed (an empty cell and the left half of a wide character print
// nothing of their own), then "cursor ROW COL", 1-based. termfeed --dump and
// termhost print this, so their screens compare line by line.
QByteArray dumpScreen(const TermScreen& screen);
