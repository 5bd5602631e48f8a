/*
 * Feeds a subject's bytes to a matcher along two paths: byteAt answers one position per call, and
 * the window's refill supplies a whole stretch. An install function picks both callbacks for the
 * same subject, plain memory or a SubjectSource with optional token-class masking and search
 * limit, and resets the read start to 0. Plain sources lend their own runs, with a RunStamp
 * recording the version they were lent at; masked or limited ones are copied into the window's
 * buffer and altered there. Mask kinds and read start are therefore set after installing a source.
 */
#include "text/regex/MatchContext.h"

#include "text/regex/Pcre2JitContext.h"
#include "text/regex/SubjectSource.h"
#include "text/regex/TokenClassStore.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int WindowPairs = 36;

inline int64_t joinPosition(uint32_t low, uint32_t high)
{
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. Low 5 and high 1
    // give 4294967301; a high word with its top bit set gives a negative position.
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

} // namespace

char memoryByteReader(uint32_t positionLow, uint32_t positionHigh, void* userData)
{
    const auto* subject = static_cast<const MemorySubject*>(userData);
    const int64_t position = joinPosition(positionLow, positionHigh);
    // Positions outside the subject read as 0, which a caller cannot tell from a real NUL byte.
    if (!subject || !subject->data || position < 0 || position >= subject->length)
        return 0;
    return subject->data[position];
}

MatchWindow::MatchWindow()
{
    createContext();
}

MatchWindow::~MatchWindow()
{
    releaseContext();
    freeBuffer();
}

// Allocates without filling: length stays as it was until a refill sets it. A size of 0 or less
// leaves the window without memory of its own.
void MatchWindow::reserve(int64_t size)
{
    freeBuffer();
    if (size > 0) {
        owned_.reset(new char[static_cast<size_t>(size)]);
        capacity = size;
        buffer = owned_.get();
    }
}

void MatchWindow::releaseContext()
{
    jit.reset();
}

void MatchWindow::freeBuffer()
{
    // A positive capacity means the window owns memory. A lent run has capacity 0 and passes
    // through untouched, so callers that drop one must clear the buffer fields themselves.
    if (capacity > 0) {
        owned_.reset();
        capacity = 0;
        buffer = nullptr;
        length = 0;
    }
}

void MatchWindow::createContext()
{
    jit = std::make_unique<Pcre2::JitContext>(WindowPairs);
}

// With start 100, length 50 and readStart 120, the cut is 20, leaving start 120 and length 30. A
// readStart of 200 cuts all 50 bytes and leaves an empty window at 150.
void MatchWindow::keepFromReadStart()
{
    // The bytes stay where they are: a window cut on one line and the next
    // is still the stretch its CR and UTF-8 scan covered.
    const int64_t cut = std::min(readStart - start, length);
    if (!buffer || cut <= 0)
        return;
    buffer += cut;
    start += cut;
    length -= cut;
}

// Keeps the pointer to the source's counter along with its present value, so a later change can be
// noticed. A source without a counter is stamped 0.
void RunStamp::take(const SubjectSource* source)
{
    version = source->runsVersion();
    takenAt = version ? *version : 0;
}

void MatchWindow::forgetRun()
{
    buffer = nullptr;
    start = 0;
    length = 0;
    stamp.clear();
    scan = WindowScan();
}

void SubjectReader::reset()
{
    block = nullptr;
    // A start of INT64_MAX with an end of 0 contains no position, so the next read has to fetch a
    // block.
    blockStart = INT64_MAX;
    blockEnd = 0;
    stamp.clear();
    lastByte = 0;
    lastPosition = -1;
    // Both kinds are masked again after a reset, so setMaskKind2 and setMaskKind3 belong after
    // installSubjectSource.
    maskKind2 = 1;
    maskKind3 = 1;
    classRunStart = -1;
    classRunEnd = -1;
    classByte = 0;
}

bool SubjectReader::masked(int64_t position)
{
    if (!tokenClasses)
        return false;
    if (position < classRunStart || position >= classRunEnd) {
        // Preset to a one-byte run, so if the store leaves the bounds alone its answer covers just
        // this position.
        int64_t start = position;
        int64_t end = position + 1;
        classByte = tokenClasses->runAt(position, &start, &end);
        // A store that answers an empty or foreign run is asked again next time.
        if (start <= position && end > position) {
            classRunStart = start;
            classRunEnd = end;
        } else {
            classRunStart = classRunEnd = -1;
        }
    }
    // Bits 5 and 6 hold the kind: 0x40 gives 2 and 0x60 gives 3, each masked by its own flag. Bit
    // 7 masks whatever the flags say.
    const int kind = (classByte >> 5) & 3;
    return (maskKind2 && kind == 2) || (maskKind3 && kind == 3) || (classByte & 0x80);
}

// Calls masked first because that refreshes the cached run. The end lies beyond position in either
// case, so a loop stepping by it advances.
bool SubjectReader::maskedRun(int64_t position, int64_t* runEnd)
{
    const bool mask = masked(position);
    *runEnd = classRunStart <= position && position < classRunEnd ? classRunEnd : position + 1;
    return mask;
}

MatchContext::MatchContext()
{
    // Points into this object, so it holds just as long as the context stays at its address.
    userData = &reader;
}

void MatchContext::setMaskKind2(bool mask)
{
    if (reader.maskKind2 != mask) {
        reader.maskKind2 = mask;
        // The remembered byte was made under the old setting. The cached class run can stay,
        // because masked applies the flags to the raw class byte on each call.
        reader.lastPosition = -1;
    }
}

void MatchContext::setMaskKind3(bool mask)
{
    if (reader.maskKind3 != mask) {
        reader.maskKind3 = mask;
        reader.lastPosition = -1;
    }
}

void MatchContext::setReadStart(int64_t position)
{
    // Kept twice because a refill callback receives the window and userData, not the context.
    readStart = position;
    window.readStart = position;
    // A start moved back leaves the window as it is: it then begins after the
    // subject's start, where the PCRE2 path reads before a position only
    // what the window shows.
    window.keepFromReadStart();
}

// ---- Plain buffers -----------------------------------------------------------------

namespace {

// Lends the whole subject whatever position is asked for, then trims it to the read start. A null
// subject or null data gives an empty window.
int refillFromMemory(MatchWindow* window, void* userData, int64_t)
{
    const auto* subject = static_cast<const MemorySubject*>(userData);
    window->buffer = subject ? subject->data : nullptr;
    window->stamp.clear();
    window->start = 0;
    window->length = subject && subject->data ? subject->length : 0;
    window->keepFromReadStart();
    return 0;
}

} // namespace

// Stores the pointer to the subject, which must stay alive while the context uses it.
void installMemorySubject(MatchContext& context, MemorySubject* subject)
{
    context.byteAt = memoryByteReader;
    context.userData = subject;
    context.setReadStart(0);
    context.window.freeBuffer();
    context.window.refill = refillFromMemory;
    context.window.buffer = nullptr;
    context.window.start = 0;
    context.window.length = 0;
}

// ---- Subject sources -------------------------------------------------------------

int64_t SubjectSource::copyRange(char* out, int64_t position, int64_t count) const
{
    // With runs [0, 10) and [10, 30), copying 6 bytes from position 8 takes 2 from the first and 4
    // from the second.
    int64_t copied = 0;
    while (copied < count) {
        int64_t runStart = 0;
        int64_t runEnd = 0;
        const char* run = rangePointer(position + copied, &runStart, &runEnd);
        // A run that does not reach past the current position would add nothing and loop forever,
        // so copying stops and the smaller count is returned.
        if (!run || runEnd <= position + copied)
            break;
        const int64_t offset = position + copied - runStart;
        const int64_t n = std::min(count - copied, runEnd - runStart - offset);
        std::memcpy(out + copied, run + offset, static_cast<size_t>(n));
        copied += n;
    }
    return copied;
}

namespace {

inline char limitedByte(char byte, int64_t position, int64_t limit)
{
    // CR and LF survive beyond the limit, so line ends there can still be found while other bytes
    // read as 0.
    if (position < limit || byte == '\r' || byte == '\n')
        return byte;
    return 0;
}

// The flags are compile-time constants, so the plain variant carries no masking or limit test. The
// address of an instance also tells lendsRuns and readerRun which variant is installed.
template <bool Masked, bool Limited>
char sourceByte(uint32_t positionLow, uint32_t positionHigh, void* userData)
{
    auto* reader = static_cast<SubjectReader*>(userData);
    const int64_t position = joinPosition(positionLow, positionHigh);
    if (position == reader->lastPosition)
        return reader->lastByte;
    if (position < reader->blockStart || position >= reader->blockEnd
        || reader->stamp.moved()) {
        int64_t runStart = 0;
        int64_t runEnd = 0;
        const char* run = reader->document->rangePointer(position, &runStart, &runEnd);
        // Outside the text (also past its end, where the matcher looks one
        // byte ahead) every byte reads as 0.
        if (!run || position < runStart || position >= runEnd)
            return 0;
        reader->block = run;
        reader->blockStart = runStart;
        reader->blockEnd = runEnd;
        reader->stamp.take(reader->document);
    }
    char byte = reader->block[position - reader->blockStart];
    if (Masked && reader->masked(position))
        byte = ' ';
    // Applied after masking, so a masked byte beyond the limit reads as 0, not as a space;
    // refillCopy keeps the same order so that both paths agree.
    if (Limited)
        byte = limitedByte(byte, position, reader->document->searchLimit());
    reader->lastByte = byte;
    reader->lastPosition = position;
    return byte;
}

// Lends the source's run without copying. The run is looked up at the character boundary, and
// without one the window is empty at position.
int refillFromSource(MatchWindow* window, void* userData, int64_t position)
{
    auto* reader = static_cast<SubjectReader*>(userData);
    const int64_t boundary = reader->document->charBoundaryBefore(position);
    int64_t runStart = 0;
    int64_t runEnd = 0;
    const char* run = reader->document->rangePointer(boundary, &runStart, &runEnd);
    window->buffer = run;
    window->start = run ? runStart : position;
    window->length = run ? runEnd - runStart : 0;
    window->stamp.take(reader->document);
    window->keepFromReadStart();
    return 0;
}

// Copies up to one buffer from the character boundary and alters the copy, leaving the source's
// bytes unchanged.
template <bool Masked, bool Limited>
int refillCopy(MatchWindow* window, void* userData, int64_t position)
{
    auto* reader = static_cast<SubjectReader*>(userData);
    const SubjectSource* source = reader->document;
    const int64_t boundary = std::max<int64_t>(0, source->charBoundaryBefore(position));
    char* out = window->ownedBuffer();
    // With length 100 and boundary 90, at most 10 bytes are wanted. At or past the end the result
    // is 0 or negative, and nothing is copied.
    const int64_t wanted = std::min(window->capacity, source->length() - boundary);
    const int64_t copied = out && wanted > 0 ? source->copyRange(out, boundary, wanted) : 0;
    window->buffer = out;
    window->stamp.clear();
    window->start = boundary;
    window->length = copied;
    if (Masked) {
        // A class run at a time: the store is asked (and locked) once per run.
        const int64_t end = boundary + copied;
        for (int64_t at = boundary; at < end;) {
            int64_t runEnd = at + 1;
            const bool mask = reader->maskedRun(at, &runEnd);
            // A class run can extend beyond the copied bytes; without the clamp, memset would
            // write past them.
            runEnd = std::min(runEnd, end);
            if (mask)
                std::memset(out + (at - boundary), ' ', static_cast<size_t>(runEnd - at));
            at = runEnd;
        }
    }
    if (Limited) {
        const int64_t limit = source->searchLimit();
        // Starts at the first byte beyond the limit: boundary 1000 and limit 1200 begin at index
        // 200, and a limit before the boundary begins at 0.
        for (int64_t i = std::max<int64_t>(0, limit - boundary); i < copied; ++i)
            out[i] = limitedByte(out[i], boundary + i, limit);
    }
    window->keepFromReadStart();
    return 0;
}

} // namespace

// Masked and limited readers are left out because their raw runs would show bytes that byteAt
// hides.
bool lendsRuns(const ByteReader* reader)
{
    return reader->byteAt == memoryByteReader || reader->byteAt == sourceByte<false, false>;
}

// The result points to the byte at runStart, not at position, so the wanted byte is run[position -
// *runStart]. The bounds count just when the result is not null.
const char* readerRun(const ByteReader* reader, int64_t position, int64_t* runStart, int64_t* runEnd)
{
    if (position < 0)
        return nullptr;
    if (reader->byteAt == memoryByteReader) {
        const auto* subject = static_cast<const MemorySubject*>(reader->userData);
        if (!subject || !subject->data || position >= subject->length)
            return nullptr;
        *runStart = 0;
        *runEnd = subject->length;
        return subject->data;
    }
    if (reader->byteAt == sourceByte<false, false>) {
        const auto* source = static_cast<const SubjectReader*>(reader->userData)->document;
        if (!source || position >= source->length())
            return nullptr;
        const char* run = source->rangePointer(position, runStart, runEnd);
        if (!run || position < *runStart || position >= *runEnd)
            return nullptr;
        return run;
    }
    return nullptr;
}

void installSubjectSource(MatchContext& context, const SubjectSource* source, const TokenClassStore* tokenClasses)
{
    context.reader.reset();
    context.reader.document = source;
    context.reader.tokenClasses = tokenClasses;
    context.userData = &context.reader;
    context.setReadStart(0);
    const bool masked = tokenClasses != nullptr;
    // Decided once, here: a source without a limit needs installing again if it gains one. The
    // limited callbacks read the limit's value afresh.
    const bool limited = source->searchLimit() != INT64_MAX;
    MatchWindow& window = context.window;
    // A new source can put different bytes at the same address and size.
    window.forgetRun();
    if (!masked && !limited) {
        window.freeBuffer();
        context.byteAt = sourceByte<false, false>;
        window.refill = refillFromSource;
        return;
    }
    // Comes after forgetRun, which would otherwise clear the new buffer pointer. The length stays
    // 0 until the first refill.
    window.reserve(std::min(source->length(), CopyWindowSize));
    if (masked && limited) {
        context.byteAt = sourceByte<true, true>;
        window.refill = refillCopy<true, true>;
    } else if (masked) {
        context.byteAt = sourceByte<true, false>;
        window.refill = refillCopy<true, false>;
    } else {
        context.byteAt = sourceByte<false, true>;
        window.refill = refillCopy<false, true>;
    }
}
