/*
 * Keeps the line index and the host's per-line tables in step with a text whose bytes a derived
 * class stores. A change is described against the current text, checked, and then booked by
 * applyChange; the derived storages call that before they touch their bytes, because the
 * bookkeeping reads the old characters around the change through charAt. CR, LF and CR LF each end
 * one line, so pairs that an edit splits or joins need their own steps. A loaded chunk can be set
 * as pending beforehand, and its packed list of line ends then replaces the scan.
 */
#include "text/storage/CSuperBufferBase.h"

#include "text/storage/LineEndScanner.h"
#include "text/storage/LineMarkers.h"
#include "text/storage/LinePartition.h"
#include "text/storage/LineStateFlags.h"
#include "text/storage/MarginTexts.h"
#include "text/storage/PackedInteger.h"
#include "text/storage/StorageHost.h"
#include "text/storage/ZstdStream.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int64_t kShortInsertion = 64;

bool hasLineEnd(const char* text, int64_t length)
{
    return std::memchr(text, '\n', static_cast<size_t>(length)) || std::memchr(text, '\r', static_cast<size_t>(length));
}
} // namespace

CSuperBufferBase::CSuperBufferBase(StorageHost* host)
    : host_(host), lines_(new LinePartition(this)), editScanner_(new LineEndScanner(false)), scratch_(new char[16]())
{
}

CSuperBufferBase::~CSuperBufferBase() = default;

// The defaults from here to rangeReadable describe a text held wholly in memory: no file name, no
// read error, nothing to rebind or copy from a file. A storage that reads from a file has to
// override them together.
bool CSuperBufferBase::rebindsToFile() const
{
    return false;
}

void CSuperBufferBase::rebindToFile() {}

QString CSuperBufferBase::fileName() const
{
    return QString();
}

void CSuperBufferBase::attachFile(const QString&) {}

QString CSuperBufferBase::readError() const
{
    return QString();
}

void CSuperBufferBase::noteSaved(const QString&, bool) {}

void CSuperBufferBase::rewritingInPlace(const FileRewriter&) {}

int64_t CSuperBufferBase::runAt(int64_t position, int64_t end, bool* fromFile) const
{
    *fromFile = false;
    // Cut to the text: with 100 bytes, position 90 and end 120 give a run of 10, and position 110
    // gives 0 rather than a negative length.
    return std::max<int64_t>(0, std::min(end, length()) - position);
}

char* CSuperBufferBase::insertionBuffer(int64_t)
{
    return nullptr;
}

void CSuperBufferBase::dropInsertionBuffer() {}

int64_t CSuperBufferBase::copyFromFile(int64_t, int64_t, FileRewriter&) const
{
    return 0;
}

bool CSuperBufferBase::rangeReadable(int64_t, int64_t) const
{
    return true;
}

bool CSuperBufferBase::readCharRange(char* buffer, int64_t position, int64_t count) const
{
    // The subtraction cannot overflow as position + count could. A position past the end makes the
    // right side negative, which refuses even a count of 0.
    if (count < 0 || position < 0 || count > length() - position)
        return false;
    // Judged after the copy: the read itself is what finds a changed file.
    return getCharRange(buffer, position, count) == count && rangeReadable(position, position + count);
}

void CSuperBufferBase::setPendingChunk(std::unique_ptr<ChunkLineEnds> chunk)
{
    pendingChunk_ = std::move(chunk);
    // The unpacked list belongs to one chunk, so a new chunk, or none, must forget it along with
    // its state.
    pendingListState_ = 0;
    pendingList_.clear();
}

void CSuperBufferBase::clearPendingChunk()
{
    setPendingChunk(nullptr);
}

bool CSuperBufferBase::takesChunkBytesFromFile(const TextChange&) const
{
    return false;
}

// Unpacks the chunk's line ends on first use and remembers the outcome: 0 is not tried, 1 is
// unpacked, -1 is failed. checkChange and applyChange both ask, and a damaged list is not unpacked
// twice. An empty packed list counts as success with no line ends, while null means no chunk or a
// damaged list.
const QByteArray* CSuperBufferBase::pendingLineEnds() const
{
    if (!pendingChunk_)
        return nullptr;
    if (pendingListState_ == 0) {
        pendingList_.clear();
        const bool ok = pendingChunk_->compressedLineEnds.isEmpty() ||
                        ZstdStream::decompressed(pendingChunk_->compressedLineEnds, &pendingList_);
        pendingListState_ = ok ? 1 : -1;
    }
    return pendingListState_ > 0 ? &pendingList_ : nullptr;
}

int64_t CSuperBufferBase::lineCount() const
{
    return lines_->lineCount();
}

int64_t CSuperBufferBase::lineFromPosition(int64_t position) const
{
    return position <= 0 ? 0 : lines_->lineFromPosition(position);
}

int64_t CSuperBufferBase::positionFromLine(int64_t line) const
{
    // Lines outside the text are clamped, so the start of line + 1 serves as the end of the last
    // line without a special case.
    if (line <= 0)
        return 0;
    if (line >= lineCount())
        return length();
    return lines_->positionFromLine(line);
}

bool CSuperBufferBase::copyLineStarts(int64_t first, int64_t count, int64_t* out) const
{
    if (first < 0 || count < 0)
        return false;
    // Entries past the last line are filled with the text length. With 10 lines, first 8 and count
    // 5, two starts are copied and three are filled.
    const int64_t inside = std::clamp<int64_t>(lineCount() - first, 0, count);
    if (inside > 0 && !lines_->copyStarts(first, inside, out))
        return false;
    std::fill(out + inside, out + count, length());
    return true;
}

int64_t CSuperBufferBase::lineEndLength(int64_t line) const
{
    if (line < 0 || line >= lineCount() - 1)
        return 0;
    const int64_t start = positionFromLine(line);
    const int64_t end = positionFromLine(line + 1);
    return end - start >= 2 && charAt(end - 2) == '\r' ? 2 : 1;
}

// Steps back over one line end before the position, taking CR LF as a whole: in "ab\r\n" position
// 4 gives 2. A position that follows no line end comes back unchanged, which lineText relies on
// for the last line.
int64_t CSuperBufferBase::positionBeforeLineEnd(int64_t position) const
{
    const char before = charAt(position - 1);
    if (before == '\n')
        return charAt(position - 2) == '\r' ? position - 2 : position - 1;
    if (before == '\r')
        return position - 1;
    return position;
}

int64_t CSuperBufferBase::lineEnd(int64_t line) const
{
    const int64_t next = positionFromLine(line + 1);
    // The last line has no line end to step over, and a next start of 0 comes from a negative
    // line.
    if (line >= lineCount() - 1 || next == 0)
        return next;
    return positionBeforeLineEnd(next);
}

QByteArray CSuperBufferBase::lineText(int64_t line, bool withLineEnd) const
{
    const int64_t start = positionFromLine(line);
    int64_t end = positionFromLine(line + 1);
    if (!withLineEnd && end > start)
        end = std::max(start, positionBeforeLineEnd(end));
    // A line longer than a byte array can hold comes back cut.
    const int64_t size = std::min<int64_t>(end - start, INT32_MAX - 64);
    QByteArray text(static_cast<int>(std::max<int64_t>(0, size)), Qt::Uninitialized);
    // A short read shortens the result, so no uninitialized bytes are handed out.
    if (size > 0)
        text.resize(static_cast<int>(getCharRange(text.data(), start, size)));
    return text;
}

// The lines are looked up in the text as it is now, so the result is good only until the next
// change. Nothing is validated here; checkChange does that.
TextChange CSuperBufferBase::describeChange(int64_t position, const char* text, int64_t insertedLength,
                                            int64_t deletedLength, uint64_t tag) const
{
    TextChange change;
    change.position = position;
    change.tag = tag;
    change.insertedLength = insertedLength;
    change.deletedLength = deletedLength;
    change.inserted = text;
    change.firstLine = lineFromPosition(position);
    change.lastLine = deletedLength > 0 ? lineFromPosition(position + deletedLength) : change.firstLine;
    // An inserted LF completes the CR before it. If an LF already follows, the CR is part of a
    // pair and the position still lies on the CR's own line, so applyChange needs no step back to
    // mark it.
    change.joinsLineEnd = insertedLength > 0 && text && text[0] == '\n' && charAt(position - 1) == '\r' &&
                          charAt(position) != '\n';
    return change;
}

// Returns an empty string if the change may be applied, otherwise the reason it may not. Nothing
// is modified, so CSuperBuffer32 can ask before it copies shared bytes. The order matters:
// position and signs are checked first, so the later subtractions work on sane values.
QString CSuperBufferBase::checkChange(const TextChange& c) const
{
    if (c.position < 0 || c.position > length())
        return QStringLiteral("The position %1 lies outside the text of %2 bytes.").arg(c.position).arg(length());
    if (c.insertedLength < 0 || c.deletedLength < 0)
        return QStringLiteral("A change cannot insert or delete a negative number of bytes.");
    if (c.deletedLength > length() - c.position)
        return QStringLiteral("The change deletes past the end of the text.");
    if (c.insertedLength > 0 && !c.inserted && !pendingChunk_)
        return QStringLiteral("The change inserts bytes that it does not give.");
    if (c.insertedLength > 0 && !c.inserted && !takesChunkBytesFromFile(c))
        return QStringLiteral("The loaded chunk at file offset %1 comes without its bytes, and this storage "
                              "cannot read them from the file.")
            .arg(pendingChunk_->chunkStart);
    // Bytes that stay in the file cannot be scanned here. With bytes given, a damaged list is no
    // obstacle, since applyChange falls back to scanning them.
    if (c.insertedLength > 0 && !c.inserted && lineIndexEnabled_ && !pendingLineEnds())
        return QStringLiteral("The line ends of the loaded chunk at file offset %1 cannot be unpacked, and the "
                              "chunk comes without its bytes to find them again.")
            .arg(pendingChunk_->chunkStart);
    // Compares with the room left, which cannot overflow. For a limit of 2147483646 and a text of
    // 2147483600 bytes with nothing deleted, 46 more bytes pass and 47 are refused.
    if (c.insertedLength > maximumLength() - (length() - c.deletedLength))
        return QStringLiteral("The text would grow past the %1 bytes that this storage can hold.").arg(maximumLength());
    if (c.firstLine < 0 || c.firstLine >= lineCount() || c.lastLine < c.firstLine || c.lastLine >= lineCount())
        return QStringLiteral("The change names lines that the text does not have.");
    return QString();
}

// Callers use this only with a host. The choice follows the same undo setting as markChangedLine.
unsigned char CSuperBufferBase::newLineState() const
{
    return host_ && host_->recordsUndo() ? 6 : 5;
}

// Books the change in the line index, the host's tables and the length, but moves no bytes. On
// false nothing has been altered; on true the derived class must carry out the same change on its
// bytes.
bool CSuperBufferBase::applyChange(const TextChange& c)
{
    if (!checkChange(c).isEmpty())
        return false;
    const char previous = c.position > 0 ? charAt(c.position - 1) : 0;
    // Without a line index only the total length has to stay right, so a replacement of equal
    // length needs no entry.
    if (!lineIndexEnabled_) {
        if (c.insertedLength != c.deletedLength)
            lines_->insertText(c.firstLine, c.insertedLength - c.deletedLength);
    } else if (pendingChunk_) {
        // A loaded chunk is always appended and deletes nothing.
        if (c.insertedLength > 0) {
            // The length is booked before any line is added or moved, because the starts set
            // afterwards are positions in the new text.
            lines_->insertText(c.firstLine, c.insertedLength);
            if (const QByteArray* list = pendingLineEnds())
                insertChunkLines(c, *list);
            else
                insertTextLines(c, previous, c.firstLine); // a damaged list: the bytes tell instead
        }
    } else {
        // A replacement is a deletion followed by an insertion at the same place,
        // each with its own line bookkeeping: the two cannot disagree about a
        // CR or LF that the deletion brings next to the insertion.
        int64_t line = c.firstLine;
        if (c.deletedLength > 0) {
            lines_->insertText(c.firstLine, -c.deletedLength);
            // The deletion can leave the position on a neighbouring line, so the insertion
            // continues from the line returned here, not from c.firstLine.
            line = removeDeletedLines(c, previous);
        }
        if (c.insertedLength > 0) {
            lines_->insertText(line, c.insertedLength);
            insertTextLines(c, previous, line);
        }
    }
    // After a CR the position begins the next line, so a joined line end belongs to the line
    // before.
    markChangedLine(c.joinsLineEnd ? c.firstLine - 1 : c.firstLine);
    length_ = static_cast<uint64_t>(length() + c.insertedLength - c.deletedLength);
    return true;
}

// Removes the lines whose starts fell into the deletion and returns the line that now holds the
// position. The bytes are still the old ones, so the character after the deletion is read beyond
// the deleted range.
int64_t CSuperBufferBase::removeDeletedLines(const TextChange& c, char previous)
{
    const int64_t count = c.lastLine - c.firstLine;
    const char firstDeleted = charAt(c.position);
    const char following = charAt(c.position + c.deletedLength);
    if (previous == '\r' && firstDeleted == '\n' && following != '\n') {
        // A CR LF pair loses its LF: the CR now ends the line on its own.
        removeLines(c.firstLine + 2, count - 1);
        setLineStart(c.firstLine + 1, c.position);
        return c.firstLine + 1;
    }
    if (previous == '\r' && firstDeleted != '\n' && following == '\n') {
        // A CR and an LF meet and become one line end.
        removeLines(c.firstLine, count + 1);
        setLineStart(c.firstLine, c.position + 1);
        return c.firstLine - 1;
    }
    removeLines(c.firstLine + 1, count);
    return c.firstLine;
}

// Adds the lines that the inserted text brings and repairs pairs at both of its edges. Here line
// is the one holding the position once any deletion is booked.
void CSuperBufferBase::insertTextLines(const TextChange& c, char previous, int64_t line)
{
    const char* text = c.inserted;
    int64_t length = c.insertedLength;
    // Short typing without line ends after anything but a CR changes no line.
    if (length <= kShortInsertion && previous != '\r' && !hasLineEnd(text, length))
        return;
    const bool startsLine = c.position == 0 || previous == '\r' || previous == '\n';
    // Known line ends all lie inside the text: only a CR before it could
    // pair with its first byte.
    if (c.lineEnds && previous != '\r') {
        const int64_t n = lines_->insertKnownLines(line + 1, c.position, *c.lineEnds);
        if (n >= 0) {
            noteInsertedLines(line + 1, n, startsLine);
            return;
        }
    }
    const char next = charAt(c.position + c.deletedLength);
    int64_t firstNew = line + 1;
    int64_t scanStart = c.position;
    if (previous == '\r' && next == '\n') {
        // The insertion splits a CR LF pair: the CR ends a line of its own now.
        insertLine(line + 1, c.position);
        firstNew = line + 2;
    }
    // The leading LF joins the CR before it, so the line after that CR starts one byte later. The
    // LF is then kept from the scanner, which would count it as another line end.
    if (previous == '\r' && text[0] == '\n') {
        setLineStart(firstNew - 1, c.position + 1);
        ++text;
        --length;
        ++scanStart;
    }
    const QByteArray list = editScanner_->scan(scanStart, text, length);
    const int64_t n = insertLines(firstNew, list, startsLine);
    if (n > 0 && next == '\n' && c.inserted[c.insertedLength - 1] == '\r') {
        // The inserted text ends with a CR that pairs with the following LF.
        removeLines(firstNew + n - 1, 1);
    }
}

// The list holds the first line start relative to the chunk, then differences. For a chunk at 100
// with differences 1 and 8 whose leading LF completes a CR, the waiting line moves to 101 and the
// next starts at 109.
void CSuperBufferBase::insertChunkLines(const TextChange& c, QByteArray list)
{
    const ChunkLineEnds& chunk = *pendingChunk_;
    if (list.isEmpty())
        return;
    int64_t base = c.position;
    if (chunk.firstByte == '\n' && charAt(c.position - 1) == '\r') {
        // A CR LF pair split across two chunks: the line after the CR starts after the LF.
        base = c.position + static_cast<int64_t>(takeFirstDifference(list));
        setLineStart(c.firstLine, base);
    }
    if (!list.isEmpty() && base != 0)
        addToFirstDifference(list, static_cast<uint64_t>(base));
    insertLines(c.firstLine + 1, list, false);
}

void CSuperBufferBase::insertLine(int64_t line, int64_t position)
{
    lines_->insertLine(line, position);
    if (!host_)
        return;
    if (LineMarkers* markers = host_->lineMarkers()) {
        // The line count is kept even while there are no markers, so it must change before the
        // test for an empty table.
        markers->addLines(1);
        if (!markers->isEmpty())
            markers->insertLines(line, 1);
    }
    if (MarginTexts* margins = host_->marginTexts())
        margins->insertLines(line, 1);
    if (LineStateFlags* states = host_->lineStates())
        states->array().insertEntries(line, 1, newLineState());
}

int64_t CSuperBufferBase::insertLines(int64_t line, const QByteArray& list, bool startsLine)
{
    if (list.isEmpty())
        return 0;
    const int64_t n = lines_->insertLinesFromList(line, list);
    noteInsertedLines(line, n, startsLine);
    return n;
}

void CSuperBufferBase::noteInsertedLines(int64_t line, int64_t n, bool startsLine)
{
    if (!host_ || n == 0)
        return;
    if (LineMarkers* markers = host_->lineMarkers()) {
        markers->addLines(n);
        // Markers stay with the text of the line that began at the insertion.
        if (!markers->isEmpty())
            markers->insertLines(startsLine ? line - 1 : line, n);
    }
    if (MarginTexts* margins = host_->marginTexts())
        margins->insertLines(line, n);
    if (LineStateFlags* states = host_->lineStates())
        states->array().insertEntries(line, n, newLineState());
}

void CSuperBufferBase::removeLines(int64_t line, int64_t count)
{
    if (count <= 0)
        return;
    lines_->removeLines(line, count);
    if (!host_)
        return;
    LineMarkers* markers = host_->lineMarkers();
    MarginTexts* margins = host_->marginTexts();
    for (int64_t i = 0; i < count; ++i) {
        if (markers) {
            markers->addLines(-1);
            if (!markers->isEmpty()) {
                // Markers of a removed line pass to the line above, so the merge must come before
                // the deletion. The index stays the same in each round because the following lines
                // move up.
                if (line > 0)
                    markers->mergeMarkers(line - 1);
                markers->deleteLines(line, 1);
            }
        }
        if (margins && !margins->isEmpty() && line > 0 && line <= margins->tableLength())
            margins->removeLine(line);
    }
    if (LineStateFlags* states = host_->lineStates())
        states->array().removeEntries(line, count);
}

void CSuperBufferBase::setLineStart(int64_t line, int64_t position)
{
    lines_->setLineStart(line, position);
}

void CSuperBufferBase::markChangedLine(int64_t line)
{
    if (!host_)
        return;
    LineStateFlags* states = host_->lineStates();
    if (!states || line < 0)
        return;
    if (host_->recordsUndo())
        states->setBits(line, 6, 1, 1);
    else
        states->setBits(line, 4, 0, 1);
}
