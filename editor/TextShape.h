#pragma once

#include <QByteArray>

#include <cstdint>

// What the first chunk of a loaded file tells about its text besides its
// encoding: the line-end style and the indentation. Pure functions.
namespace TextShape {

// A Tovik::Eol value: CR LF (3) unless lone CRs or lone LFs outnumber the
// CR LF pairs, then LF (2) when lone LFs are at least as many as lone CRs,
// else CR (1). Text without line ends has no style of its own: SYSTEM (0),
// and the editor's default decides.
int detectEol(const char* bytes, int64_t length);

struct Indentation {
    int tabSize = 0;
    int indentSize = 0;
    int useTabPosition = 0; // a Tovik::TextPosition value
};

// Guesses the indentation from the leading blanks of the first 5,000 lines;
// lineEnds is the chunk's compressed line-end list. False when the text has
// too few indented lines to tell.
bool detectIndentation(const QByteArray& bytes, const QByteArray& lineEnds, Indentation* result);

} // namespace TextShape
