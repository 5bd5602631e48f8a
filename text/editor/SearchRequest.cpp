/*
 * Turns the search text and the replacement of one request into the forms that a search over
 * encoded bytes needs. Each public form method first calls refreshForms, which empties the cache
 * when the codec, a text or the options differ, and then builds its own form if that is still
 * absent. needsRegexEngine chooses between the byte pattern and the compiled one. A replacement is
 * parsed once into plain bytes and group references, and expandedReplacement fills these in for
 * each match.
 */
#include "text/editor/SearchRequest.h"

#include "text/document/EncodedPattern.h"
#include "text/regex/ByteSet.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"

#include <QTextCodec>

#include <cctype>

namespace {

// Line ends CR, LF or CR LF; plain groups capture.
constexpr unsigned kBaseOptions = CrLfNewline | ForcePlainCapture;

// The text in the codec without a byte-order mark; false when the codec
// cannot hold every character.
bool encode(QTextCodec* codec, const QString& text, QByteArray* bytes)
{
    // A null codec stands for UTF-8, which here never fails.
    if (!codec) {
        *bytes = text.toUtf8();
        return true;
    }
    // Without IgnoreHeader a codec such as UTF-16 could put a byte-order mark in front, and the
    // pattern would then look for that mark in the text.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *bytes = codec->fromUnicode(text.constData(), text.size(), &state);
    return state.invalidChars == 0;
}

// The pattern as a regular expression that only matches where no word
// character stands right before or right after it, as whole-word search
// tools do; a literal has its punctuation escaped first.
QByteArray wholeWordPattern(const QByteArray& bytes, bool isRegex)
{
    // The literal a.b becomes (?<!\w)(?:a\.b)(?!\w). The inner group keeps an alternation such as
    // a|b between both tests. Bytes from 0x80 up are not escaped, so multi-byte characters stay
    // whole.
    QByteArray body;
    if (isRegex) {
        body = bytes;
    } else {
        for (const char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x80 && !std::isalnum(u))
                body += '\\';
            body += c;
        }
    }
    return QByteArrayLiteral("(?<!\\w)(?:") + body + QByteArrayLiteral(")(?!\\w)");
}

bool isAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

int64_t alignMaskOf(QTextCodec* codec)
{
    // The mask is the size of a code unit less one: 1 for two-byte units, 3 for four-byte units,
    // and 0 for other codecs and for null.
    if (!codec)
        return 0;
    const QByteArray name = codec->name().toUpper();
    if (name.startsWith("UTF-16"))
        return 1;
    if (name.startsWith("UTF-32"))
        return 3;
    return 0;
}

} // namespace

const char* const SearchRequest::kLimitExceeded = "limit exceeded";
const char* const SearchRequest::kStopped = "search stopped";

SearchRequest::SearchRequest(const QString& text, int32_t optionBits, uint8_t requestKind)
    : pattern(text), options(optionBits), kind(requestKind)
{
}

SearchRequest::~SearchRequest() = default;

void SearchRequest::refreshForms(QTextCodec* codec)
{
    // The public fields can be changed at any time, so the cache is checked by comparing values
    // instead of being told. The codec is compared by pointer. Callers that still hold an old
    // pattern keep it alive through their shared pointer.
    if (codec == formsCodec_ && pattern == formsPattern_ && replacement == formsReplacement_
        && options == formsOptions_)
        return;
    formsCodec_ = codec;
    formsPattern_ = pattern;
    formsReplacement_ = replacement;
    formsOptions_ = options;
    encodedBuilt_ = compiledBuilt_ = replacementBuilt_ = false;
    encoded_.reset();
    compiled_.reset();
    compileError_.clear();
    replacementBytes_.clear();
    references_.clear();
}

std::shared_ptr<EncodedPattern> SearchRequest::encodedPattern(QTextCodec* codec)
{
    refreshForms(codec);
    if (!encodedBuilt_) {
        // Set before the attempt, so that a failure is remembered as well and not tried again on
        // each call.
        encodedBuilt_ = true;
        QByteArray bytes;
        if (!pattern.isEmpty() && encode(codec, pattern, &bytes) && !bytes.isEmpty())
            encoded_ = EncodedPattern::create(bytes, (options & CaseSensitive) != 0, alignMaskOf(codec));
    }
    return encoded_;
}

bool SearchRequest::needsRegexEngine(QTextCodec* codec)
{
    if (options & (RegularExpression | WholeWord))
        return true;
    // The byte search folds ASCII letters only; other letters need the engine's case folding.
    if (!(options & CaseSensitive) && !isAscii(pattern))
        return true;
    // A pattern without a byte form, such as an empty one, also goes to the engine path, where
    // compiledPattern returns null.
    return encodedPattern(codec) == nullptr;
}

std::shared_ptr<DeluxeRegex> SearchRequest::compiledPattern(QTextCodec* codec, const CodecDescriptor* descriptor)
{
    refreshForms(codec);
    if (!compiledBuilt_) {
        compiledBuilt_ = true;
        QByteArray bytes;
        if (pattern.isEmpty() || !encode(codec, pattern, &bytes)) {
            compileError_ = pattern.isEmpty() ? QString() : QStringLiteral("the text cannot be written in this encoding");
        } else {
            unsigned engineOptions = kBaseOptions;
            if (!(options & CaseSensitive))
                engineOptions |= IgnoreCase;
            // The engine's own whole-word option does not keep matches off
            // the inside of longer words, so the boundaries are spelled out.
            const bool wholeWord = (options & WholeWord) != 0;
            if (wholeWord)
                bytes = wholeWordPattern(bytes, (options & RegularExpression) != 0);
            std::string error;
            const std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
            // A whole-word literal has become a regular expression by now, so it takes this branch
            // too. Only a plain literal is compiled with literalSyntax.
            if ((options & RegularExpression) || wholeWord) {
                compiled_ = DeluxeRegex::create(text, engineOptions, descriptor, &error);
            } else {
                const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
                RegexEngine::re_pattern_buffer* engine = compileEngineRegex(
                    begin, begin + text.size(), engineOptions, descriptor, &literalSyntax, &error);
                if (engine) {
                    compiled_ = std::make_shared<DeluxeRegex>();
                    compiled_->engine = engine;
                    compiled_->flags |= DeluxeRegex::NotEmpty;
                }
            }
            if (!compiled_)
                compileError_ = QString::fromStdString(error);
        }
    }
    // The message is written on each failing call, also when the failure comes from the cache. An
    // empty pattern gives null without a message.
    if (!compiled_ && !compileError_.isEmpty())
        message = compileError_;
    return compiled_;
}

void SearchRequest::parseReplacement()
{
    replacementBuilt_ = true;
    QByteArray bytes;
    encode(formsCodec_, replacement, &bytes);
    if (!(options & RegularExpression)) {
        replacementBytes_ = bytes;
        return;
    }
    QByteArray out;
    // For a$1b\2 the plain bytes are ab, with group 1 at offset 1 and group 2 at offset 2. Offsets
    // count in the output, not in the source. references_ is only appended to, so refreshForms
    // must have emptied it.
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool introducer = c == '\\' || c == '$';
        if (!introducer || i + 1 >= bytes.size()) {
            out += c;
            continue;
        }
        const char next = bytes[i + 1];
        // Takes a single digit: $12 is group 1 followed by the character 2. Higher groups need the
        // form with braces.
        if (next >= '0' && next <= '9') {
            references_.push_back(Reference{static_cast<int32_t>(out.size()), next - '0'});
            ++i;
            continue;
        }
        if (next == '{') {
            const int close = bytes.indexOf('}', i + 2);
            bool ok = false;
            const int group = close > 0 ? bytes.mid(i + 2, close - i - 2).trimmed().toInt(&ok) : -1;
            // Braces without a valid number are no reference; the introducer is then kept as plain
            // text.
            if (ok && group >= 0) {
                references_.push_back(Reference{static_cast<int32_t>(out.size()), group});
                i = close;
                continue;
            }
        }
        if (c == '\\') {
            static const char escapes[] = "n\nr\rt\ta\af\fv\ve\x1b\\\\$$";
            const char* hit = nullptr;
            // The table holds pairs, the letter and then its byte. An unknown escape keeps its
            // backslash.
            for (const char* e = escapes; *e; e += 2) {
                if (*e == next) {
                    hit = e;
                    break;
                }
            }
            if (hit) {
                out += hit[1];
                ++i;
                continue;
            }
        }
        out += c;
    }
    replacementBytes_ = out;
}

bool SearchRequest::replacementHasReferences(QTextCodec* codec)
{
    refreshForms(codec);
    if (!replacementBuilt_)
        parseReplacement();
    return !references_.empty();
}

QByteArray SearchRequest::expandedReplacement(QTextCodec* codec,
                                              const std::function<bool(int, int64_t*, int64_t*)>& group,
                                              const std::function<QByteArray(int64_t, int64_t)>& text)
{
    refreshForms(codec);
    if (!replacementBuilt_)
        parseReplacement();
    if (references_.empty())
        return replacementBytes_;
    QByteArray out = replacementBytes_;
    // Last to first, so that the recorded offsets stay valid.
    for (auto it = references_.rbegin(); it != references_.rend(); ++it) {
        int64_t start = -1;
        int64_t end = -1;
        if (group(it->group, &start, &end) && start >= 0 && end >= start)
            out.insert(it->offset, text(start, end));
    }
    return out;
}
