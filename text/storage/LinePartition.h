#pragma once

#include "text/storage/LineEndScanner.h"
#include "text/storage/SparsePartition.h"

#include <QByteArray>

#include <cstdint>

class CSuperBufferBase;
class KnownLineEnds;

// The line index of one text storage: the 64-bit start of every line, exact
// for ordinary texts and packed into blocks of about 10 KiB once the text has
// 1,024,000 lines. A query for a line inside a packed block re-scans that
// block's bytes (through the storage) and keeps its lines exact from then on.
//
// Changes run on the editing thread while no reader runs. In sparse mode the
// queries change the tables, so they take the spin lock.
class LinePartition final : public SparsePartition {
public:
    explicit LinePartition(const CSuperBufferBase* storage);
    ~LinePartition() override;

    int64_t lineCount() const;
    int64_t positionFromLine(int64_t line);
    // The starts of lines first ... first + count - 1 (all below the line
    // count) in one pass; false, with nothing written, where the lines are
    // packed and each must be asked for.
    bool copyStarts(int64_t first, int64_t count, int64_t* out) const;
    int64_t lineFromPosition(int64_t position);
    void insertText(int64_t line, int64_t delta);
    void insertLine(int64_t line, int64_t position);
    // Inserts the increasing positions of a packed list as lines line, line + 1, ...
    int64_t insertLinesFromList(int64_t line, const QByteArray& list);
    // Inserts the line ends that ends gives, plus base, as lines line,
    // line + 1, ...; -1, with nothing inserted, where the lines are packed.
    int64_t insertKnownLines(int64_t line, int64_t base, KnownLineEnds& ends);
    void removeLines(int64_t line, int64_t count);
    void setLineStart(int64_t line, int64_t position);
    bool sparsify();
    bool expandBlock(int64_t block) override;

private:
    class Locker;
    int64_t sparsePositionFromLine(int64_t line);
    int64_t sparseLineFromPosition(int64_t position);
    void sparseInsertLine(int64_t line, int64_t position);
    int64_t sparseInsertLinesFromList(int64_t line, const QByteArray& list);
    void sparseRemoveLines(int64_t line, int64_t count);

    const CSuperBufferBase* storage_;
    LineEndScanner scanner_;
};
