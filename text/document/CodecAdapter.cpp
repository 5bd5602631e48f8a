/*
 * Steps through a document's bytes by code point and by grapheme cluster in the current encoding,
 * and converts and classifies its characters. Two layers build on each other: charLength and
 * charHead find code points, tolerating bad UTF-8, and the cluster methods join those by their
 * break properties. CR LF is handled apart from clusters, by the methods that move or measure for
 * the caller. The descriptor, the Qt codec and the grapheme table describe the same encoding and
 * are changed together in setCodecDescriptor.
 */
#include "text/document/CodecAdapter.h"

#include "text/document/CodecLookup.h"
#include "text/document/Document.h"
#include "text/document/GraphemeBreak.h"
#include "text/document/GraphemeCodecTable.h"
#include "text/document/SimpleCaseMapping.h"
#include "text/regex/CharStepping.h"
#include "text/regex/CodecDescriptor.h"

#include <QTextCodec>

#include <algorithm>

namespace {

bool isContinuation(uint8_t b)
{
    return (b & 0xC0) == 0x80;
}

// The code of a byte that begins no character: the replacement character,
// which is neither a word nor a space.
constexpr uint32_t kUndecodable = 0xFFFD;

// The code point of a valid UTF-8 sequence of n bytes.
uint32_t utf8Code(const uint8_t* bytes, int n)
{
    // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three. E2 82 AC
    // gives 0x02, then 0x82, then 0x20AC.
    uint32_t code = bytes[0] & (0x7Fu >> n);
    for (int i = 1; i < n; ++i)
        code = (code << 6) | (bytes[i] & 0x3Fu);
    return code;
}

char documentByteAt(uint32_t low, uint32_t high, void* userData)
{
    // The reader callback gets a 64-bit position as two 32-bit halves, which are joined here.
    const int64_t position = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    return static_cast<const Document*>(userData)->charAt(position);
}

} // namespace

CodecAdapter::CodecAdapter(Document* document)
    : document_(document), descriptor_(&CodecUtf8), codec_(codecForName("UTF-8"))
{
    reader_.byteAt = documentByteAt;
    reader_.userData = document;
}

CodecAdapter::~CodecAdapter() = default;

// Returns whether the encoding changed; null or the current descriptor changes nothing. The
// grapheme table is looked up from codec_, so codec_ has to be replaced first.
bool CodecAdapter::setCodecDescriptor(const CodecDescriptor* descriptor)
{
    if (!descriptor || descriptor == descriptor_)
        return false;
    descriptor_ = descriptor;
    codec_ = codecForName(descriptor->name);
    // UTF-8 text tells its code points itself.
    graphemes_ = descriptor == &CodecUtf8 ? nullptr : GraphemeCodecTable::of(codec_);
    return true;
}

uint8_t CodecAdapter::byteAt(int64_t position) const
{
    return static_cast<uint8_t>(document_->charAt(position));
}

int64_t CodecAdapter::length() const
{
    return document_->length();
}

int CodecAdapter::charLength(int64_t position) const
{
    if (descriptor_->maxCharLength == 1)
        return 1;
    // At least 1, so that loops stepping by this length always advance.
    const int n = std::max(1, descriptor_->subjectCharLength(&reader_, position));
    if (descriptor_ != &CodecUtf8)
        return n;
    // A UTF-8 lead promises a length; when a continuation is missing or wrong
    // the lead is a character of one byte, so that every byte of bad text is
    // shown and stepped over on its own and no byte after it is swallowed.
    for (int i = 1; i < n; ++i) {
        if (position + i >= length() || !isContinuation(byteAt(position + i)))
            return 1;
    }
    return n;
}

int CodecAdapter::memoryCharLength(const uint8_t* bytes, int available) const
{
    if (descriptor_->maxCharLength == 1)
        return 1;
    const int n = std::max(1, descriptor_->charLength(bytes));
    // Outside UTF-8 the length may exceed the bytes available; memoryProperty and clusterLength
    // check for that themselves.
    if (descriptor_ != &CodecUtf8)
        return n;
    if (n > available)
        return 1;
    for (int i = 1; i < n; ++i) {
        if (!isContinuation(bytes[i]))
            return 1;
    }
    return n;
}

// Whether a byte below 0x80 is a whole character wherever it stands. In other multi-byte encodings
// it can be the second byte of a character, so a look at single bytes would not do.
bool CodecAdapter::asciiStandsAlone() const
{
    return descriptor_ == &CodecUtf8 || descriptor_->maxCharLength == 1;
}

uint8_t CodecAdapter::propertyAt(int64_t position, int* byteLength) const
{
    const uint8_t b = byteAt(position);
    if (b < 0x80 && descriptor_->minCharLength == 1) {
        *byteLength = 1;
        return GraphemeBreak::propertyOf(b);
    }
    const int n = charLength(position);
    *byteLength = n;
    // Longer characters would not fit the buffer below. A UTF-8 length of 1 at this point means a
    // byte of 0x80 or above that begins no valid sequence, so it has no code point to look up.
    if (n > 4 || (descriptor_ == &CodecUtf8 && n == 1))
        return GraphemeBreak::Other;
    uint8_t bytes[4] = {b};
    for (int i = 1; i < n; ++i)
        bytes[i] = byteAt(position + i);
    if (descriptor_ == &CodecUtf8)
        return GraphemeBreak::propertyOf(utf8Code(bytes, n));
    return graphemes_ ? graphemes_->propertyOf(bytes, n) : GraphemeBreak::Other;
}

uint8_t CodecAdapter::memoryProperty(const uint8_t* bytes, int available, int* byteLength) const
{
    if (bytes[0] < 0x80 && descriptor_->minCharLength == 1) {
        *byteLength = 1;
        return GraphemeBreak::propertyOf(bytes[0]);
    }
    const int n = memoryCharLength(bytes, available);
    *byteLength = n;
    if (n > available || (descriptor_ == &CodecUtf8 && n == 1))
        return GraphemeBreak::Other;
    if (descriptor_ == &CodecUtf8)
        return GraphemeBreak::propertyOf(utf8Code(bytes, n));
    return graphemes_ ? graphemes_->propertyOf(bytes, n) : GraphemeBreak::Other;
}

// Counts the regional indicators that end exactly at position, up to kLookBack, so that a long run
// of flags does not make each step scan it all. The test of head + n rejects a character that does
// not reach up to the one after it.
int CodecAdapter::regionalRunBefore(int64_t position) const
{
    int count = 0;
    for (int64_t p = position; p > 0 && count < GraphemeBreak::kLookBack;) {
        const int64_t head = previousHead(p);
        int n = 0;
        if (head >= p || GraphemeBreak::classOf(propertyAt(head, &n)) != GraphemeBreak::Regional || head + n != p)
            break;
        ++count;
        p = head;
    }
    return count;
}

// Walks back from the joiner over Extend characters to see whether a pictograph starts the
// sequence. For pictograph, Extend, joiner the walk skips the Extend and returns true; any other
// class met first gives false, as does running out of kLookBack.
bool CodecAdapter::pictographBeforeJoiner(int64_t joinerHead) const
{
    int examined = 0;
    for (int64_t p = joinerHead; p > 0 && examined < GraphemeBreak::kLookBack; ++examined) {
        const int64_t head = previousHead(p);
        int n = 0;
        const GraphemeBreak::Class c = GraphemeBreak::classOf(propertyAt(head, &n));
        if (head >= p || c != GraphemeBreak::Extend)
            return head < p && c == GraphemeBreak::Pictographic;
        p = head;
    }
    return false;
}

// True when a consonant lies before position with at least one linker between. Consonant, linker,
// extend gives true; consonant, extend gives false, because the linker was never seen.
bool CodecAdapter::linkedConsonantBefore(int64_t position) const
{
    bool linked = false;
    int examined = 0;
    for (int64_t p = position; p > 0 && examined < GraphemeBreak::kLookBack; ++examined) {
        const int64_t head = previousHead(p);
        int n = 0;
        const GraphemeBreak::Conjunct role = GraphemeBreak::conjunctOf(propertyAt(head, &n));
        if (head >= p)
            return false;
        if (role == GraphemeBreak::Consonant)
            return linked;
        if (role == GraphemeBreak::Linker)
            linked = true;
        else if (role != GraphemeBreak::ConjunctExtend)
            return false;
        p = head;
    }
    return false;
}

// Expects the head of a code point, not a position inside one. The pair of properties on either
// side settles most cases; the three Asks results need the text further back, which the helpers
// read.
bool CodecAdapter::isClusterBoundary(int64_t position) const
{
    if (position <= 0 || position >= length())
        return true;
    // Nothing joins two ASCII characters but CR LF, which the callers join themselves.
    if (byteAt(position) < 0x80 && byteAt(position - 1) < 0x80 && asciiStandsAlone())
        return true;
    int n = 0;
    const uint8_t after = propertyAt(position, &n);
    const int64_t head = previousHead(position);
    const uint8_t before = propertyAt(head, &n);
    switch (GraphemeBreak::pair(before, after)) {
    case GraphemeBreak::Joins:
        return false;
    case GraphemeBreak::AsksPictographic:
        return !pictographBeforeJoiner(head);
    case GraphemeBreak::AsksRegional: {
        // Indicators pair off from the start of their run: with one before position the next joins
        // it, with two a new flag begins. At kLookBack the count was cut short and its parity says
        // nothing, so a break is assumed.
        const int run = regionalRunBefore(position);
        return run >= GraphemeBreak::kLookBack || run % 2 == 0;
    }
    case GraphemeBreak::AsksConjunct:
        return !linkedConsonantBefore(position);
    case GraphemeBreak::Breaks:
        break;
    }
    return true;
}

// Finds the end by feeding code points to a running GraphemeBreak, which avoids looking back at
// each one. Only the regional count needs the text before position, and aheadOnly leaves it at 0,
// so the caller must then start at a true boundary to get flags paired rightly.
int64_t CodecAdapter::clusterEnd(int64_t position, bool aheadOnly) const
{
    const int64_t end = length();
    int n = 0;
    const uint8_t first = propertyAt(position, &n);
    int64_t p = position + n;
    if (p >= end || (byteAt(p) < 0x80 && byteAt(p - 1) < 0x80 && asciiStandsAlone()))
        return std::min(p, end);
    const bool regional = GraphemeBreak::classOf(first) == GraphemeBreak::Regional;
    GraphemeBreak cluster(first, regional && !aheadOnly ? regionalRunBefore(position) : 0);
    while (p < end) {
        const uint8_t next = propertyAt(p, &n);
        if (!cluster.joins(next))
            break;
        p += n;
    }
    // A character cut off by the end of the text can claim more bytes than there are.
    return std::min(p, end);
}

// Gives the byte length of a code point that joins the one before it, and 0 for a boundary, for a
// position inside a character and for either end of the text.
int CodecAdapter::combiningLength(int64_t position) const
{
    if (position <= 0 || position >= length() || charHead(position) != position || isClusterBoundary(position))
        return 0;
    return charLength(position);
}

// The length is in bytes, so a joined CR LF counts 2. A position outside the text yields 1 rather
// than 0.
int CodecAdapter::characterLength(int64_t position, bool joinCrLf, bool aheadOnly) const
{
    if (joinCrLf && isCrLfAt(position))
        return 2;
    if (position < 0 || position >= length())
        return 1;
    return static_cast<int>(std::min<int64_t>(clusterEnd(position, aheadOnly) - position, INT32_MAX));
}

// The counterpart of clusterEnd for bytes in memory: the run is taken to begin a cluster, and CR
// LF gets no treatment of its own. The result never exceeds length, even if the last character is
// cut off.
int CodecAdapter::clusterLength(const char* bytes, int length) const
{
    if (length <= 0)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    int n = 0;
    GraphemeBreak cluster(memoryProperty(p, length, &n), 0);
    while (n < length) {
        int m = 0;
        if (!cluster.joins(memoryProperty(p + n, length - n, &m)))
            break;
        n += m;
    }
    return std::min(n, length);
}

bool CodecAdapter::isCrLfAt(int64_t position) const
{
    return byteAt(position) == '\r' && byteAt(position + 1) == '\n';
}

int64_t CodecAdapter::charHead(int64_t position) const
{
    if (descriptor_->maxCharLength == 1 || position <= 0)
        return std::max<int64_t>(0, position);
    if (descriptor_ != &CodecUtf8)
        return descriptor_->subjectCharHead(&reader_, 0, position);
    // A lead byte reaches at most five bytes on; a continuation byte that no
    // lead before it reaches is a character of its own.
    for (int64_t p = position; p >= 0 && position - p <= 5; --p) {
        // The lead must reach position to own it. For E2 82 AC at 10 to 12, position 12 goes back
        // to 10, as 10 + 3 > 12. For 41 82 at 10 and 11, position 11 stays, as 10 + 1 does not
        // pass it.
        if (!isContinuation(byteAt(p)))
            return p + charLength(p) > position ? p : position;
    }
    return position;
}

// From inside a character this gives the head of the character before the one containing position.
// At the start of the text it gives 0 again, so the backward loops check that the head really lies
// before their position.
int64_t CodecAdapter::previousHead(int64_t position) const
{
    if (descriptor_->maxCharLength == 1)
        return std::max<int64_t>(0, position - 1);
    const int64_t head = charHead(position);
    return head <= 0 ? 0 : charHead(head - 1);
}

int64_t CodecAdapter::movePositionOutsideChar(int64_t position, int direction, bool keepCrLf) const
{
    const int64_t end = length();
    if (position <= 0)
        return 0;
    if (position >= end)
        return end;
    // The order matters: first onto a code point's head, which isClusterBoundary needs, then onto
    // a cluster boundary, and last out of a CR LF. With CR at 4 and LF at 5, position 5 becomes 6
    // forwards and 4 backwards.
    int64_t p = charHead(position);
    if (direction > 0 && p != position)
        p += charLength(p);
    while (p > 0 && p < end && !isClusterBoundary(p))
        p = direction > 0 ? p + charLength(p) : previousHead(p);
    if (keepCrLf && p > 0 && isCrLfAt(p - 1))
        p += direction > 0 ? 1 : -1;
    return std::max<int64_t>(0, std::min(p, end));
}

// Moves by count whole characters, stopping at either end of the text. The start is first pulled
// back to its character's head, except for a count of 0, which returns position untouched. In "a",
// CR, LF, "b", one step back from 3 gives 1, and one step forward from 1 gives 3.
int64_t CodecAdapter::movePosition(int64_t position, int64_t count) const
{
    if (count == 0)
        return position;
    const int64_t end = length();
    int64_t p = movePositionOutsideChar(position, -1, true);
    const int direction = count > 0 ? 1 : -1;
    for (int64_t n = count > 0 ? count : -count; n > 0; --n) {
        if (direction > 0 && p >= end)
            return end;
        if (direction < 0 && p <= 0)
            return 0;
        // From a boundary the character's own length is the step forward,
        // found without testing each code point for a boundary anew.
        p = direction > 0 ? std::min(end, p + std::max(1, characterLength(p, true)))
                          : movePositionOutsideChar(p - 1, -1, true);
    }
    return p;
}

// Goes back to the head of the code point, or to the CR of a CR LF, but not to the start of a
// cluster: a combining mark keeps its own head.
int64_t CodecAdapter::headOfCharacter(int64_t position) const
{
    const int64_t end = length();
    int64_t p = std::max<int64_t>(0, std::min(position, end));
    if (p < end)
        p = charHead(p);
    if (p > 0 && isCrLfAt(p - 1))
        --p;
    return std::max<int64_t>(0, std::min(p, end));
}

// Gives Unicode in any encoding by converting through the Qt codec, whereas codeAtHead gives the
// code that the descriptor's own character tests take.
uint32_t CodecAdapter::codePointAt(int64_t position) const
{
    const uint8_t b = byteAt(position);
    if (b < 0x80)
        return b;
    if (descriptor_ == &CodecUtf8)
        return codeAtHead(position);
    const int n = charLength(position);
    char bytes[8] = {};
    for (int i = 0; i < n && i < 8; ++i)
        bytes[i] = static_cast<char>(byteAt(position + i));
    const QString text = toUnicode(bytes, std::min(n, 8));
    if (text.isEmpty())
        return 0;
    const ushort first = text.at(0).unicode();
    if (first >= 0xD800 && first <= 0xDBFF && text.size() > 1) {
        const ushort second = text.at(1).unicode();
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600. A lone
        // surrogate falls through and is returned as it is.
        if (second >= 0xDC00 && second <= 0xDFFF)
            return 0x10000 + (first - 0xD800) * 1024u + (second - 0xDC00);
    }
    return first;
}

uint32_t CodecAdapter::codeAtHead(int64_t position) const
{
    if (descriptor_->maxCharLength == 1)
        return byteAt(position);
    if (descriptor_ != &CodecUtf8)
        return codePointAtSubject(&reader_, descriptor_, position, length());
    const int64_t head = charHead(position);
    // charLength reports 1 for a byte of 0x80 or above only when it forms no valid sequence, so
    // such bytes never reach the decoder below.
    if (byteAt(head) >= 0x80 && charLength(head) == 1)
        return kUndecodable;
    return descriptor_->subjectToCode(&reader_, head, length());
}

bool CodecAdapter::isCharType(int64_t position, int ctype) const
{
    return descriptor_->isCodeInCtype(codeAtHead(position), ctype);
}

// The order of the tests decides codes that belong to several classes: space goes first, so tabs
// and line ends do not count as control characters, and word goes before punctuation. Among
// spaces, CR and LF get a class of their own.
int CodecAdapter::characterClassAt(int64_t position) const
{
    const uint32_t code = codeAtHead(position);
    if (!descriptor_->isCodeInCtype(code, CtypeSpace)) {
        if (descriptor_->isCodeInCtype(code, CtypeWord))
            return 12;
        if (descriptor_->isCodeInCtype(code, CtypePunct))
            return 8;
        if (descriptor_->isCodeInCtype(code, CtypeCntrl))
            return 3;
        return 7;
    }
    const uint8_t b = byteAt(position);
    return b == '\r' || b == '\n' ? 0 : 9;
}

QString CodecAdapter::toUnicode(const char* bytes, int64_t length) const
{
    if (length <= 0)
        return QString();
    // A fresh state for each call, so an incomplete character at the end of one piece does not
    // leak into the next conversion.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec_->toUnicode(bytes, static_cast<int>(std::min<int64_t>(length, INT32_MAX)), &state);
}

std::string CodecAdapter::toUtf8(const std::string& bytes) const
{
    // UTF-8 bytes are handed back without a round trip through QString, which would replace
    // invalid sequences.
    if (descriptor_ == &CodecUtf8)
        return bytes;
    return toUnicode(bytes.data(), static_cast<int64_t>(bytes.size())).toUtf8().toStdString();
}

std::string CodecAdapter::fromUtf8(const std::string& utf8) const
{
    if (descriptor_ == &CodecUtf8)
        return utf8;
    return codec_->fromUnicode(QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()))).toStdString();
}

// Decodes to UCS-4, maps each code to a single code and encodes again. Working on whole code
// points lets characters outside the BMP change case too. Modes 0, 1 and 2 are lower, upper and
// title, the last applied to each code, not just to the first of a word; any other mode swaps
// case.
std::string CodecAdapter::changeCase(const std::string& bytes, int mode) const
{
    const QString text = codec_->toUnicode(bytes.data(), static_cast<int>(bytes.size()));
    QVector<uint> codes = text.toUcs4();
    bool changed = false;
    for (uint& code : codes) {
        uint next = code;
        switch (mode) {
        case 0:
            next = SimpleCaseMapping::toLower(code);
            break;
        case 1:
            next = SimpleCaseMapping::toUpper(code);
            break;
        case 2:
            next = SimpleCaseMapping::toTitle(code);
            break;
        default: {
            // ASCII is settled by range and only codes from 128 up by category. Whatever is not
            // lower case goes to toLower, so codes without case are expected to come back
            // unchanged.
            const bool lower =
                (code >= 'a' && code <= 'z') || (code >= 128 && QChar::category(code) == QChar::Letter_Lowercase);
            next = lower ? SimpleCaseMapping::toUpper(code) : SimpleCaseMapping::toLower(code);
            break;
        }
        }
        if (next != code) {
            code = next;
            changed = true;
        }
    }
    // With nothing to change the original bytes are returned, so text that would not survive
    // decoding and encoding is left as it was.
    if (!changed)
        return bytes;
    const QByteArray out = codec_->fromUnicode(QString::fromUcs4(codes.constData(), codes.size()));
    return std::string(out.constData(), static_cast<size_t>(out.size()));
}
