#include "text/document/CodecAdapter.h"

#include "app/SpinLock.h"
#include "text/document/CodecLookup.h"
#include "text/document/Document.h"
#include "text/document/SimpleCaseMapping.h"
#include "text/regex/CharStepping.h"
#include "text/regex/CodecDescriptor.h"

#include <QTextCodec>

#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

// For each lead byte, the encoded characters that begin with it and take part
// in joining characters into one: key (the bytes shifted in from the right)
// to byte length plus kJoinKindUnit times the kind of joining.
struct CombiningTable {
    std::array<std::unique_ptr<std::unordered_map<uint32_t, int>>, 256> lead;
    // The last bytes of the joiner's encoding, so that most positions are
    // known not to follow one from the byte before them alone.
    std::array<bool, 256> joinerTail{};
};

namespace {

// How a character joins its neighbours: a mark (and an emoji skin-tone
// modifier) belongs to the character before it; a zero-width joiner ties the
// characters on both sides together; two regional indicators make one flag.
enum JoinKind { JoinMark = 0, JoinJoiner = 1, JoinRegional = 2 };
constexpr int kJoinKindUnit = 16;

// Regional indicators pair from the first one of their run, so telling a
// flag's second half from the first half of the next walks back to that first
// one, at every step through the run. The walk gives up after this many:
// deeper into a longer run each indicator stands alone. Real text holds far
// shorter runs; a hostile one can no longer make each step cost the whole run.
constexpr int kRegionalLookBack = 256;

int joinKindOf(uint32_t code)
{
    if (QChar::isMark(code) || (code >= 0x1F3FB && code <= 0x1F3FF))
        return JoinMark;
    if (code == 0x200D)
        return JoinJoiner;
    if (code >= 0x1F1E6 && code <= 0x1F1FF)
        return JoinRegional;
    return -1;
}

bool isContinuation(uint8_t b)
{
    return (b & 0xC0) == 0x80;
}

// The code of a byte that begins no character: the replacement character,
// which is neither a word nor a space.
constexpr uint32_t kUndecodable = 0xFFFD;

// A control (a line end above all) is never joined onto the character before it.
bool joinable(uint8_t lead)
{
    return lead >= 0x20 && lead != 0x7F;
}

char documentByteAt(uint32_t low, uint32_t high, void* userData)
{
    const int64_t position = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    return static_cast<const Document*>(userData)->charAt(position);
}

struct TableCache {
    SpinLock lock;
    std::map<QTextCodec*, std::unique_ptr<CombiningTable>> tables;
};

TableCache& tableCache()
{
    static TableCache* cache = new TableCache; // lives until the process ends, with its tables
    return *cache;
}

std::unique_ptr<CombiningTable> buildTable(QTextCodec* codec)
{
    std::unique_ptr<CombiningTable> table(new CombiningTable);
    bool any = false;
    for (uint32_t code = 0; code <= 0x10FFFF; ++code) {
        const int kind = joinKindOf(code);
        if (kind < 0)
            continue;
        const QString text = QString::fromUcs4(&code, 1);
        QTextCodec::ConverterState state(QTextCodec::ConversionFlags(0x80000001));
        const QByteArray bytes = codec->fromUnicode(text.constData(), text.size(), &state);
        if (state.invalidChars != 0 || bytes.isEmpty() || bytes.size() > 4)
            continue;
        if (codec->toUnicode(bytes) != text)
            continue;
        uint32_t key = 0;
        for (char b : bytes)
            key = key * 256 + static_cast<uint8_t>(b);
        auto& slot = table->lead[static_cast<uint8_t>(bytes[0])];
        if (!slot)
            slot.reset(new std::unordered_map<uint32_t, int>);
        (*slot)[key] = bytes.size() + kind * kJoinKindUnit;
        if (kind == JoinJoiner)
            table->joinerTail[static_cast<uint8_t>(bytes.back())] = true;
        any = true;
    }
    return any ? std::move(table) : nullptr;
}

} // namespace

CodecAdapter::CodecAdapter(Document* document)
    : document_(document), descriptor_(&CodecUtf8), codec_(codecForName("UTF-8"))
{
    reader_.byteAt = documentByteAt;
    reader_.userData = document;
    table_ = combiningTable(codec_);
}

CodecAdapter::~CodecAdapter() = default;

const CombiningTable* CodecAdapter::combiningTable(QTextCodec* codec)
{
    if (!codec)
        return nullptr;
    TableCache& cache = tableCache();
    SpinLockGuard guard(cache.lock);
    auto it = cache.tables.find(codec);
    if (it == cache.tables.end())
        it = cache.tables.emplace(codec, buildTable(codec)).first;
    return it->second.get();
}

bool CodecAdapter::setCodecDescriptor(const CodecDescriptor* descriptor)
{
    if (!descriptor || descriptor == descriptor_)
        return false;
    descriptor_ = descriptor;
    codec_ = codecForName(descriptor->name);
    table_ = combiningTable(codec_);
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

int CodecAdapter::joinEntry(const uint8_t* bytes, int available, int* byteLength) const
{
    if (!table_ || available <= 0)
        return -1;
    const uint8_t b = bytes[0];
    if (b < 0x80 || !table_->lead[b])
        return -1;
    const int m = descriptor_->maxCharLength == 1 ? 1 : std::max(1, descriptor_->charLength(bytes));
    if (m > 4 || m > available)
        return -1;
    uint32_t key = 0;
    for (int i = 0; i < m; ++i)
        key = key * 256 + bytes[i];
    const auto& slot = *table_->lead[b];
    const auto it = slot.find(key);
    if (it == slot.end() || it->second % kJoinKindUnit == 0)
        return -1;
    *byteLength = it->second % kJoinKindUnit;
    return it->second / kJoinKindUnit;
}

int CodecAdapter::joinEntryAt(int64_t position, int* byteLength) const
{
    if (!table_ || position < 0)
        return -1;
    const int64_t available = std::min<int64_t>(4, length() - position);
    if (available <= 0)
        return -1;
    uint8_t bytes[4] = {byteAt(position)};
    if (bytes[0] < 0x80 || !table_->lead[bytes[0]])
        return -1;
    for (int64_t i = 1; i < available; ++i)
        bytes[i] = byteAt(position + i);
    return joinEntry(bytes, static_cast<int>(available), byteLength);
}

bool CodecAdapter::oddRegionalRunBefore(int64_t position) const
{
    int count = 0;
    for (int64_t p = position; p > 0;) {
        const int64_t head = previousHead(p);
        int n = 0;
        if (head >= p || joinEntryAt(head, &n) != JoinRegional || head + n != p)
            break;
        if (++count == kRegionalLookBack)
            return false;
        p = head;
    }
    return count % 2 == 1;
}

bool CodecAdapter::followsJoiner(int64_t position) const
{
    if (!table_ || position <= 0 || position >= length() || !table_->joinerTail[byteAt(position - 1)] ||
        !joinable(byteAt(position)))
        return false;
    const int64_t head = previousHead(position);
    int n = 0;
    return head < position && joinEntryAt(head, &n) == JoinJoiner && head + n == position;
}

int CodecAdapter::combiningLength(int64_t position) const
{
    int n = 0;
    switch (joinEntryAt(position, &n)) {
    case JoinMark:
        return n;
    case JoinJoiner:
        // The joiner brings the character after it along, but never a line end or other control.
        if (position + n < length() && joinable(byteAt(position + n)))
            n += charLength(position + n);
        return n;
    case JoinRegional:
        return oddRegionalRunBefore(position) ? n : 0;
    default:
        return 0;
    }
}

int CodecAdapter::characterLength(int64_t position, bool joinCrLf) const
{
    int n = charLength(position);
    if (n == 1 && joinCrLf && isCrLfAt(position))
        return 2;
    if (table_) {
        for (int c = combiningLength(position + n); c != 0; c = combiningLength(position + n))
            n += c;
    }
    return n;
}

int CodecAdapter::clusterLength(const char* bytes, int length) const
{
    if (length <= 0)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    int n = memoryCharLength(p, length);
    if (!table_)
        return std::min(n, length);
    int first = 0;
    int regionalRun = joinEntry(p, length, &first) == JoinRegional ? 1 : 0;
    while (n < length) {
        int m = 0;
        const int kind = joinEntry(p + n, length - n, &m);
        if (kind == JoinMark) {
            n += m;
            regionalRun = 0;
        } else if (kind == JoinJoiner) {
            n += m;
            regionalRun = 0;
            if (n < length && joinable(p[n]))
                n += memoryCharLength(p + n, length - n);
        } else if (kind == JoinRegional && regionalRun % 2 == 1) {
            n += m;
            ++regionalRun;
        } else {
            break;
        }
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
        if (!isContinuation(byteAt(p)))
            return p + charLength(p) > position ? p : position;
    }
    return position;
}

int64_t CodecAdapter::previousHead(int64_t position) const
{
    if (descriptor_->maxCharLength == 1)
        return std::max<int64_t>(0, position - 1);
    const int64_t head = charHead(position);
    return head <= 0 ? 0 : charHead(head - 1);
}

int CodecAdapter::insideLength(int64_t position) const
{
    const int c = combiningLength(position);
    if (c != 0)
        return c;
    return followsJoiner(position) ? charLength(position) : 0;
}

int64_t CodecAdapter::applyOutsideRules(int64_t p, int direction, bool keepCrLf, bool) const
{
    const int64_t end = length();
    if (table_) {
        for (int c = insideLength(p); c != 0 && p > 0 && p < end; c = insideLength(p))
            p = direction > 0 ? p + c : previousHead(p);
    }
    if (keepCrLf && p > 0 && isCrLfAt(p - 1))
        p += direction > 0 ? 1 : -1;
    if (p > end)
        p = end;
    if (p <= 0)
        p = 0;
    return p;
}

int64_t CodecAdapter::movePositionOutsideChar(int64_t position, int direction, bool keepCrLf) const
{
    const int64_t end = length();
    if (position <= 0)
        return 0;
    if (position >= end)
        return end;
    int64_t p = charHead(position);
    if (direction > 0 && p != position)
        p += charLength(p);
    return applyOutsideRules(p, direction, keepCrLf, true);
}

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
        p = movePositionOutsideChar(p + direction, direction, true);
    }
    return p;
}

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
    if (byteAt(head) >= 0x80 && charLength(head) == 1)
        return kUndecodable;
    return descriptor_->subjectToCode(&reader_, head, length());
}

bool CodecAdapter::isCharType(int64_t position, int ctype) const
{
    return descriptor_->isCodeInCtype(codeAtHead(position), ctype);
}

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
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec_->toUnicode(bytes, static_cast<int>(std::min<int64_t>(length, INT32_MAX)), &state);
}

std::string CodecAdapter::toUtf8(const std::string& bytes) const
{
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
    if (!changed)
        return bytes;
    const QByteArray out = codec_->fromUnicode(QString::fromUcs4(codes.constData(), codes.size()));
    return std::string(out.constData(), static_cast<size_t>(out.size()));
}
