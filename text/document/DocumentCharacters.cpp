/*
 * Reads, measures, compares and converts characters and ranges of text, and makes the small edits
 * that depend on where a character begins. Questions about character bounds and classes go to
 * codecAdapter_, while raw bytes come from storage_. Positions are byte offsets, so a step of one
 * character may be several bytes. The edits, including the change of case, pass through
 * replaceRange and so obey its checks and enter its undo group.
 */
#include "text/document/Document.h"

#include "text/document/CodecAdapter.h"
#include "text/regex/CodecDescriptor.h"
#include "text/storage/CSuperBufferBase.h"
#include "text/storage/GapBuffer.h"

#include <QChar>
#include <QVector>

#include <emmintrin.h>

#include <cstring>

// ---- Characters and positions -------------------------------------------------------

int Document::characterLength(int64_t position, bool joinCrLf) const
{
    return codecAdapter_->characterLength(position, joinCrLf);
}

int64_t Document::movePositionOutsideChar(int64_t position, int direction, bool keepCrLf) const
{
    return codecAdapter_->movePositionOutsideChar(position, direction, keepCrLf);
}

int64_t Document::movePosition(int64_t position, int64_t count) const
{
    return codecAdapter_->movePosition(position, count);
}

// Moves a search on after a match of no length. At or past the end the result is still one higher,
// so a loop that repeats until it passes the end stops there; inside the text the step is at least
// one byte and ends at the length at most.
int64_t Document::stepPastEmptyMatch(int64_t position) const
{
    if (position < 0 || position >= length())
        return position + 1;
    return std::min(length(), position + std::max(1, codecAdapter_->characterLength(position, true, true)));
}

uint32_t Document::codePointAt(int64_t position) const
{
    const std::string bytes = textRange(position, position + characterLength(position, true));
    const QVector<uint> codes = codecAdapter_->toUnicode(bytes.data(), static_cast<int64_t>(bytes.size())).toUcs4();
    // Only the first code point is returned, even if the character decodes to several; toUcs4 has
    // already joined surrogate pairs. Bytes that decode to nothing give 0xFFFF.
    return codes.isEmpty() ? 0xFFFF : codes.front();
}

int Document::scriptAt(int64_t position) const
{
    return QChar::script(codecAdapter_->codePointAt(position));
}

bool Document::isLatin1At(int64_t position) const
{
    return codecAdapter_->codeAtHead(position) < 256;
}

int Document::characterClassAt(int64_t position) const
{
    return codecAdapter_->characterClassAt(position);
}

bool Document::isCharTypeAt(int64_t position, int ctype) const
{
    return codecAdapter_->isCharType(position, ctype);
}

bool Document::insertSpace(int64_t position)
{
    return replaceRange(position, 1, " ", 0);
}

// Returns the length in bytes of the character found in that direction, or 0 where there is none.
// Forward takes the whole character as movePosition sees it; backward starts from the byte before
// position.
int64_t Document::deleteCharacter(int64_t position, bool forward)
{
    if (forward) {
        const int64_t end = movePosition(position, 1);
        const int64_t length = end - position;
        if (length > 0)
            replaceRange(position, 0, nullptr, length);
        return std::max<int64_t>(0, length);
    }
    if (position <= 0)
        return 0;
    // A mark before the position goes on its own; CR LF goes as one.
    const int64_t start = codecAdapter_->headOfCharacter(std::min(position, length()) - 1);
    const int64_t length = position - start;
    if (length > 0)
        replaceRange(start, 0, nullptr, length);
    return length;
}

int64_t Document::countCharacters(int64_t start, int64_t end) const
{
    const int64_t total = length();
    int64_t s = std::max<int64_t>(0, std::min(start, total));
    // The start is moved forward and the end back, so a character cut by either bound is not
    // counted. Marks that combine with a character before the start are passed over as well.
    s = codecAdapter_->movePositionOutsideChar(s, 1, false);
    while (s < total && codecAdapter_->combiningLength(s) > 0)
        s += codecAdapter_->combiningLength(s);
    s = std::min(s, total);
    const int64_t e = codecAdapter_->movePositionOutsideChar(end, -1, false);
    int64_t count = 0;
    while (s < e) {
        // CR LF is measured as one character: "a", CR LF, "b" takes s from 0 to 1, 3 and 4 and
        // counts 3.
        s += std::max(1, characterLength(s, true));
        ++count;
    }
    return count;
}

// ---- Text ranges and conversion -----------------------------------------------------

std::string Document::textRange(int64_t start, int64_t end) const
{
    const int64_t total = length();
    start = std::max<int64_t>(0, std::min(start, total));
    // The value -1 has to be read as the end of the text before the bounds are swapped, or it
    // would become the start of a reversed range.
    if (end == -1 || end > total)
        end = total;
    if (end < start)
        std::swap(start, end);
    start = std::max<int64_t>(0, start);
    if (end <= start)
        return std::string();
    std::string bytes(static_cast<size_t>(end - start), '\0');
    storage_->getCharRange(&bytes[0], start, end - start);
    return bytes;
}

bool Document::matchesText(int64_t start, int64_t end, const std::string& text) const
{
    const int64_t total = length();
    start = std::max<int64_t>(0, std::min(start, total));
    end = std::max<int64_t>(0, std::min(end, total));
    // The bounds are clamped first, so a text that would reach past the end of the document fails
    // on its length and the storage is not asked. An empty text matches an empty range.
    if (static_cast<int64_t>(text.size()) != end - start)
        return false;
    if (end <= start)
        return true;
    return storage_->matchesText(text.data(), start, end);
}

void Document::appendRangeTo(GapBuffer<char>* buffer, int64_t start, int64_t end) const
{
    // Bounds outside the text are refused here, where textRange would clamp them.
    if (!buffer || end - start < 1 || start < 0 || end > length())
        return;
    const int64_t count = end - start;
    const int32_t at = buffer->length();
    // The room is made in the buffer first and the storage writes straight into it, without a
    // string in between.
    char* out = buffer->insertValue(at, 0, count);
    if (out)
        storage_->getCharRange(out, start, count);
}

// Returns how many leading bytes agree with the text from start on. The storage hands out its text
// in pieces, so the outer loop fetches the piece that holds the next byte and the inner ones
// compare within it. An empty or reversed range gives 0.
int64_t Document::commonPrefixLength(const char* bytes, int64_t length, int64_t start, int64_t end) const
{
    start = std::max<int64_t>(0, start);
    end = std::min(end, this->length());
    const int64_t limit = std::min(length, end - start);
    int64_t done = 0;
    while (done < limit) {
        int64_t pieceStart = 0;
        int64_t pieceEnd = 0;
        const char* piece = storage_->rangePointer(start + done, &pieceStart, &pieceEnd);
        // Without a piece that reaches beyond the current byte the loop could not advance, so the
        // count so far is returned.
        if (!piece || pieceEnd <= start + done)
            break;
        const char* p = piece + (start + done - pieceStart);
        int64_t available = std::min(pieceEnd - (start + done), limit - done);
        const char* q = bytes + done;
        while (available >= 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const int equal = _mm_movemask_epi8(_mm_cmpeq_epi8(a, b));
            // One bit stands for each equal byte, so the lowest zero bit is the first difference.
            // If only byte 5 differs, equal is 0xFFDF and the result is done + 5. The high bits
            // set by the inversion do no harm, as a lower one is set too.
            if (equal != 0xFFFF)
                return done + __builtin_ctz(static_cast<unsigned>(~equal));
            p += 16;
            q += 16;
            done += 16;
            available -= 16;
        }
        while (available > 0) {
            if (*p != *q)
                return done;
            ++p;
            ++q;
            ++done;
            --available;
        }
    }
    return done;
}

QString Document::decodeText(const std::string& bytes) const
{
    return codecAdapter_->toUnicode(bytes.data(), static_cast<int64_t>(bytes.size()));
}

QString Document::decodeBytes(const char* bytes, int64_t length) const
{
    // A single byte below 0x80 becomes the QChar of the same value without a call to the codec.
    if (length == 1 && static_cast<unsigned char>(bytes[0]) < 0x80)
        return QString(QChar(static_cast<ushort>(bytes[0])));
    return codecAdapter_->toUnicode(bytes, length);
}

std::string Document::toUtf8(const std::string& bytes) const
{
    return codecAdapter_->toUtf8(bytes);
}

// Returns by how many bytes the text grew, 0 if nothing was changed. A position passed in follow
// is carried over to the same character in the new text.
int32_t Document::changeCaseOfRange(int64_t start, int64_t end, int mode, int64_t* follow)
{
    int64_t s = movePositionOutsideChar(start, -1, true);
    int64_t e = movePositionOutsideChar(end, -1, true);
    if (s > e)
        std::swap(s, e);
    // The converted text is made whole and replaces the changed stretch at
    // once: a replacement per character made a file's case change take
    // seconds.
    const int64_t first = s;
    const std::string text = textRange(s, e);
    std::string converted;
    converted.reserve(text.size());
    int64_t changedFrom = -1; // in text, where converted starts the same
    int64_t changedTo = 0;    // in text
    size_t convertedTo = 0;   // the same end in converted
    int64_t followed = follow ? *follow : 0;
    while (s < e) {
        // Noted as an offset in the converted text, because characters before it may have changed
        // their length. It is written back only once the replacement has succeeded.
        if (follow && *follow == s)
            followed = first + static_cast<int64_t>(converted.size());
        // A character that reaches beyond e is cut there, so no byte outside the range is taken
        // in.
        const int c = static_cast<int>(std::min<int64_t>(std::max(1, characterLength(s, true)), e - s));
        const size_t at = static_cast<size_t>(s - first);
        const std::string old = text.substr(at, static_cast<size_t>(c));
        int characterMode = mode;
        // Mode 2 is settled per character: one that starts a word is passed on with 2, the others
        // with 0. The first character of the range counts as a start even in the middle of a word.
        if (mode == 2)
            characterMode = isWordCharAt(s) && (s == first || isWordStartAt(s, true)) ? 2 : 0;
        const std::string changed = codecAdapter_->changeCase(old, characterMode);
        if (changed != old) {
            if (changedFrom < 0)
                changedFrom = static_cast<int64_t>(at);
            changedTo = static_cast<int64_t>(at) + c;
            converted += changed;
            convertedTo = converted.size();
        } else {
            converted += old;
        }
        s += c;
    }
    if (changedFrom < 0)
        return 0;
    // All before changedFrom is unchanged, so the offset fits both strings. If of three bytes only
    // the middle one changes and becomes two, changedFrom is 1, changedTo 2 and convertedTo 3: one
    // byte is deleted, two are inserted and delta is 1.
    const int64_t deleted = changedTo - changedFrom;
    const int64_t inserted = static_cast<int64_t>(convertedTo) - changedFrom;
    if (!replaceRange(first + changedFrom, inserted, converted.data() + changedFrom, deleted))
        return 0;
    const int64_t delta = inserted - deleted;
    if (follow)
        *follow = *follow >= e ? *follow + delta : followed;
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, delta)));
}
