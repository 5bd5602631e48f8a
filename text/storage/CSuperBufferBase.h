#pragma once

#include "text/storage/TextChange.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class FileRewriter;
class LineEndScanner;
class LinePartition;
class Snapshot;
class StorageHost;

// The text storage of one document: the bytes (kept by a subclass), the line
// index over them and the length, all with 64-bit positions. The document
// model edits it only through applyChange, on the GUI thread, and reads it
// through the byte accessors and line queries; worker threads read snapshots.
//
// The base keeps the line index and the document's per-line tables (markers,
// margin texts, line states) in step with every change; a subclass moves the
// bytes after the base has read the old bytes around the change.
class CSuperBufferBase {
public:
    explicit CSuperBufferBase(StorageHost* host);
    virtual ~CSuperBufferBase();
    CSuperBufferBase(const CSuperBufferBase&) = delete;
    CSuperBufferBase& operator=(const CSuperBufferBase&) = delete;

    // Applies one change filled from the state before it (describeChange).
    // A change that does not fit the text is refused: nothing changes and the
    // result is false (checkChange says why).
    virtual bool applyChange(const TextChange& change);
    // Re-points file-backed text at the file after the document was saved over
    // it; only storages that refer to a file do anything. It rewrites the block
    // table and drops every thread's read buffers, so no other thread may read
    // the text meanwhile: rebindsToFile tells the caller beforehand whether the
    // next rebindToFile changes anything.
    virtual bool rebindsToFile() const;
    virtual void rebindToFile();
    virtual QString fileName() const;
    // Reading. A file-backed storage whose file changed underneath it reads
    // zeros for the bytes it can no longer get from the file: every reader
    // below may hand out such zeros. What callers check:
    // - readError() after reading: non-empty once any read failed (sticky);
    // - rangeReadable(start, end) after reading: whether those bytes are the
    //   text's own (bytes kept in memory stay so after a failed read);
    // - readCharRange for a copy that must be the text (the deleted bytes of
    //   an undo record, bytes to be saved or searched): false when not.
    // Line queries stay consistent after a failed read, but a line inside a
    // block of the packed line index that could not be re-scanned answers the
    // block's first line: callers that saw readError() must not trust them.
    virtual char charAt(int64_t position) const = 0;
    // Copies up to count bytes from position on; returns how many were copied.
    virtual int64_t getCharRange(char* buffer, int64_t position, int64_t count) const = 0;
    // Copies exactly count bytes from position on; false when the range leaves
    // the text or its bytes could not be read as they are (see readError).
    bool readCharRange(char* buffer, int64_t position, int64_t count) const;
    // False when the bytes of [start, end) that were read may not be the text
    // (zeros standing in for a file that failed to read).
    virtual bool rangeReadable(int64_t start, int64_t end) const;
    // [start, end) equals the first end - start bytes of text; the caller keeps
    // the range inside the text.
    virtual bool matchesText(const char* text, int64_t start, int64_t end) const = 0;
    // The contiguous piece that holds position and its bounds; past the end a
    // single zero byte at [position, position + 1).
    virtual const char* rangePointer(int64_t position, int64_t* start, int64_t* end) const = 0;
    // 16 readable bytes from position on (zeros only past the end of the text).
    virtual const char* block16At(int64_t position) const = 0;
    virtual void attachFile(const QString& name);
    // A read-only image of the text for one worker thread; may be null.
    virtual std::unique_ptr<Snapshot> createSnapshot() const = 0;
    // Empty while every byte read so far was the text's own; otherwise why not
    // (a file-backed storage whose file changed underneath it). Sticky.
    virtual QString readError() const;
    // The range writer reports a successful save: exactCopy when the whole
    // text went byte for byte to path. rebindToFile uses only such a save.
    virtual void noteSaved(const QString& path, bool exactCopy);
    // The range writer is about to write a file over in place, after copying
    // its old bytes to the rewriter's safe copy: a text that reads bytes from
    // that file reads them from the copy from now on.
    virtual void rewritingInPlace(const FileRewriter& rewriter);
    // The bytes of [position, end) from position on that are alike for a
    // save: all one stretch of the storage's file (*fromFile), which
    // copyFromFile can copy, or all to be read. A storage without a file
    // reads all of them.
    virtual int64_t runAt(int64_t position, int64_t end, bool* fromFile) const;
    // Copies count bytes from position on, one stretch of the file (runAt),
    // to the end of the rewriter's new file inside the kernel. Returns the
    // bytes copied: fewer when a write failed (rewriter.failed()), the file
    // changed (readError()) or the kernel could not copy them (neither: the
    // caller reads the rest).
    virtual int64_t copyFromFile(int64_t position, int64_t count, FileRewriter& rewriter) const;
    // A buffer of count bytes for the caller to fill with the text of its
    // next insertion: that insertion, made with exactly this buffer and
    // length, takes the buffer over instead of copying the text into memory
    // of its own. Null where the storage copies every insertion; the buffer
    // lives until it is taken or dropped, or another is asked for.
    virtual char* insertionBuffer(int64_t count);
    virtual void dropInsertionBuffer();
    virtual int64_t maximumLength() const = 0;

    int64_t length() const { return static_cast<int64_t>(length_); }
    int64_t lineCount() const;
    int64_t lineFromPosition(int64_t position) const;
    int64_t positionFromLine(int64_t line) const;
    // positionFromLine of lines first ... first + count - 1 in one pass,
    // where the line index holds them as they are; false where it keeps them
    // packed (a text of over a million lines) and each must be asked for.
    bool copyLineStarts(int64_t first, int64_t count, int64_t* out) const;
    int64_t lineEndLength(int64_t line) const;
    int64_t positionBeforeLineEnd(int64_t position) const;
    int64_t lineEnd(int64_t line) const;
    QByteArray lineText(int64_t line, bool withLineEnd) const;

    bool lineIndexEnabled() const { return lineIndexEnabled_; }
    void setLineIndexEnabled(bool enabled) { lineIndexEnabled_ = enabled; }
    LinePartition& lines() const { return *lines_; }
    StorageHost* host() const { return host_; }

    // Fills a change record for replacing deletedLength bytes at position by
    // insertedLength bytes of text, with the lines taken from this storage.
    TextChange describeChange(int64_t position, const char* text, int64_t insertedLength, int64_t deletedLength,
                              uint64_t tag = 0) const;
    // Empty when the change fits the text; else the reason for refusing it.
    QString checkChange(const TextChange& change) const;

    // The loader's record for the next append only (set, append, clear). The
    // append gives the chunk's own bytes, or none where the storage reads them
    // from its file (takesChunkBytesFromFile); a chunk whose line-end list
    // cannot be unpacked has its line ends found again in the bytes given, and
    // without bytes it is refused (checkChange says so).
    void setPendingChunk(std::unique_ptr<ChunkLineEnds> chunk);
    void clearPendingChunk();
    const ChunkLineEnds* pendingChunk() const { return pendingChunk_.get(); }

protected:
    char* scratch() const { return scratch_.get(); }
    // True when the pending chunk's bytes come from the storage's file, so the
    // change need not give them.
    virtual bool takesChunkBytesFromFile(const TextChange& change) const;

private:
    int64_t removeDeletedLines(const TextChange& change, char previous);
    void insertTextLines(const TextChange& change, char previous, int64_t line);
    void insertChunkLines(const TextChange& change, QByteArray list);
    // The pending chunk's unpacked line-end list; null when it cannot be unpacked.
    const QByteArray* pendingLineEnds() const;
    void insertLine(int64_t line, int64_t position);
    int64_t insertLines(int64_t line, const QByteArray& list, bool startsLine);
    // The layers that keep a value per line take n new lines at line.
    void noteInsertedLines(int64_t line, int64_t n, bool startsLine);
    void removeLines(int64_t line, int64_t count);
    void setLineStart(int64_t line, int64_t position);
    void markChangedLine(int64_t line);
    unsigned char newLineState() const;

    StorageHost* host_;
    std::unique_ptr<LinePartition> lines_;
    std::unique_ptr<LineEndScanner> editScanner_;
    bool lineIndexEnabled_ = true;
    uint64_t length_ = 0;
    std::unique_ptr<char[]> scratch_;
    std::unique_ptr<ChunkLineEnds> pendingChunk_;
    // Unpacked once for checkChange and applyChange: 0 not yet, 1 done, -1 damaged.
    mutable int pendingListState_ = 0;
    mutable QByteArray pendingList_;
};
