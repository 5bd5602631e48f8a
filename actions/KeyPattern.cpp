#include "actions/KeyPattern.h"

#include "text/regex/Pcre2JitContext.h"
#include "text/regex/Pcre2Pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// Key units stand as characters of UTF-8 text: a unit above 0x7F is one
// character for the pattern's quantifiers and classes.
constexpr uint32_t kKeyPatternOptions = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ANCHORED;

pcre2_code* compileKeyText(const std::string& text, int* error)
{
    PCRE2_SIZE offset = 0;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), kKeyPatternOptions, error, &offset,
                         nullptr);
}

} // namespace

std::unique_ptr<KeyPattern> KeyPattern::compile(const QString& units)
{
    const std::string text = units.toUtf8().toStdString();
    int error = 0;
    // The bare text first: the wrapping below would balance a stray ")".
    pcre2_code* bare = compileKeyText(text, &error);
    if (!bare)
        return nullptr;
    pcre2_code_free(bare);
    // A match must reach the end of the typed keys; "\z" still lets a
    // partial match stop there.
    pcre2_code* code = compileKeyText("(?:" + text + ")\\z", &error);
    if (!code && error == PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS) {
        // A pattern in extended syntax that ends in a comment swallowed our ")".
        code = compileKeyText("(?:" + text + "\n)\\z", &error);
    }
    if (!code)
        return nullptr;
    if (Pcre2::jitEnabled())
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_SOFT);
    return std::unique_ptr<KeyPattern>(new KeyPattern(code));
}

KeyPattern::KeyPattern(pcre2_real_code_8* code)
    : code_(code)
    , hasJit_(Pcre2::hasJitCode(code))
    , names_(readPcre2NameTable(code))
{
    uint32_t captures = 0;
    if (pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures) == 0)
        captureCount_ = int(captures);
}

KeyPattern::~KeyPattern()
{
    pcre2_code_free(code_);
}

KeyPattern::Result KeyPattern::match(const QString& units, Pcre2::JitContext& context, Groups* groups) const
{
    const QByteArray subject = units.toUtf8();
    const int result = Pcre2::match(code_, hasJit_, subject.constData(), subject.size(), 0,
                                    PCRE2_NOTEMPTY | PCRE2_PARTIAL_SOFT, &context);
    switch (Pcre2::classify(result)) {
    case Pcre2::MatchStatus::Partial:
        return Partial;
    case Pcre2::MatchStatus::LimitExceeded:
        return LimitHit;
    case Pcre2::MatchStatus::Matched:
    case Pcre2::MatchStatus::GroupsDidNotFit:
        break;
    default:
        return NoMatch;
    }
    if (groups) {
        groups->clear();
        for (const auto& [name, group] : names_) {
            const int64_t start = pcre2GroupStart(group, &context);
            const int64_t end = pcre2GroupEnd(group, &context);
            if (start >= 0 && end >= start)
                groups->emplace_back(QString::fromStdString(name),
                                     QString::fromUtf8(subject.constData() + start, int(end - start)));
        }
    }
    return Complete;
}
