#pragma once

#include "editor/grep/LineStartRing.h"
#include "editor/grep/ResultLineBuilder.h"
#include "editor/grep/ScanEncoding.h"

#include <QByteArray>

#include <cstdint>

class ScanSource;

// The numbered result lines of one scanned file: each match's lines as
// match lines ("  12: text"), the requested number of context lines before
// and after them ("  11. text"), and a gap line of dots where lines were
// left out between blocks. Lines are found by scanning the file for line
// ends (LF, CR or CR LF, in code units for UTF-16 and UTF-32) only as far
// as the matches and the trailing context need, 16 bytes at a time; the
// starts of the last lines wait in a ring for leading context. A line
// longer than 65,536 bytes is cut there and shown with "...".
//
// Matches come in increasing order; after the last one, flush writes what
// is still open. The lines gather in output(), which the owner empties
// whenever it likes. One scanner thread owns the object.
class ResultLines {
public:
    static constexpr int64_t kLineCut = 0x10000;
    static constexpr int kMaxContext = 99;

    // Context counts outside 0..99 are clamped.
    ResultLines(ScanSource& source, int leading, int trailing);

    // Starts a file: its encoding (text start, unit size, codec) decides
    // where lines begin and how they are written.
    void resetForFile(const ScanEncoding& encoding);
    // One match [start, end); replacement, when given, is shown after it in
    // the style of a replacement preview (bytes in the file's encoding).
    void processMatch(int64_t start, int64_t end, const QByteArray* replacement);
    void flush();

    QByteArray& output() { return output_; }
    int leading() const { return leading_; }
    int trailing() const { return trailing_; }

private:
    void scanLineEnds();
    // A line end found: the line ends before nextLineStart. True when the
    // scan may stop here.
    bool lineEnded(int64_t nextLineStart);
    // Pushes the line ends of the blocks from p while a block ends at or
    // before limit; where the scan goes on.
    int64_t skipLineEnds(int64_t p, int64_t limit);
    // Counts the line feeds of the 64-byte chunks of the piece from p on
    // while no CR stands in them (far more text than there are lines to
    // show), then pushes the starts the ring can hold; where it stopped.
    int64_t countLineFeeds(const char* run, int64_t runStart, int64_t p, int64_t end);
    void printLines(int64_t upTo);
    void printLine(int64_t j);
    void emitPending();
    void append(const QByteArray& line);

    ScanSource& source_;
    const int leading_;
    const int trailing_;
    ScanEncoding encoding_;
    LineStartRing ring_;
    int64_t nextLineStart_ = 0;
    bool scanDone_ = false;
    int64_t printLimit_ = 0;
    int64_t nextToPrint_ = 0;
    int64_t gap_ = -1;
    ResultLineBuilder pending_;
    QByteArray output_;

    // The match being placed.
    bool flushing_ = false;
    int64_t matchStart_ = 0;
    int64_t matchEnd_ = 0;
    int64_t matchLast_ = 0; // the match's last byte (its start when empty)
    const QByteArray* replacement_ = nullptr;
    int64_t firstMatchLine_ = -1;
};
