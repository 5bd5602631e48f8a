#include "terminal/emulator/InputPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

InputPatternContext::~InputPatternContext()
{
    pcre2_match_data_free(matchData);
    pcre2_match_context_free(matchContext);
    pcre2_jit_stack_free(jitStack);
}
static pcre2_code* compile(const QByteArray& text, uint32_t options)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.constData()), PCRE2_SIZE(text.size()), options, &error,
        &offset, nullptr);
}

InputPattern::InputPattern(const QByteArray& pattern, bool anchored, bool partial, uint32_t options)
{
    QByteArray text = pattern;
    if (anchored) {
        QByteArray utf("(*UTF)");
        if (text.startsWith(utf))
            text = utf + "\\G(?:" + text.mid(utf.size()) + ")";
        else
            text = "\\G(?:" + text + ")";
    }
    if (partial)
        options |= PCRE2_DOTALL;
    code_ = compile(text, options);
    if (!code_)
        return;
    pcre2_jit_compile(code_, partial ? (PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD) : PCRE2_JIT_COMPLETE);
    pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captureCount_);
    if (captureCount_ == 0)
        return;
    groupNames_.assign(captureCount_ + 1, QByteArray());
    uint32_t nameCount = 0;
    uint32_t entrySize = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(code_, PCRE2_INFO_NAMECOUNT, &nameCount);
    pcre2_pattern_info(code_, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
    pcre2_pattern_info(code_, PCRE2_INFO_NAMETABLE, &table);
    for (uint32_t i = 0; i < nameCount; ++i) {
        PCRE2_SPTR entry = table + size_t(i) * entrySize;
        uint32_t group = (uint32_t(entry[0]) << 8) | entry[1];
        if (group < groupNames_.size())
            groupNames_[group] = QByteArray(reinterpret_cast<const char*>(entry + 2));
    }
}

InputPattern::~InputPattern()
{
    contexts_.clear();
    pcre2_code_free(code_);
}

InputPattern::ThreadContext& InputPattern::threadContext() const
{
    SpinLockGuard guard(contextsLock_);
    auto& slot = contexts_[std::this_thread::get_id()];
    if (!slot) {
        auto context = std::make_unique<ThreadContext>();
        context->matchData = pcre2_match_data_create_from_pattern(code_, nullptr);
        context->matchContext = pcre2_match_context_create(nullptr);
        context->jitStack = pcre2_jit_stack_create(64 * 1024, 1024 * 1024, nullptr);
        pcre2_jit_stack_assign(context->matchContext, nullptr, context->jitStack);
        context->ovector = pcre2_get_ovector_pointer(context->matchData);
        context->pairs = pcre2_get_ovector_count(context->matchData);
        slot = std::move(context);
    }
    return *slot;
}

int InputPattern::match(const char* subject, int64_t length, int64_t start, uint32_t options,
    ThreadContext& context) const
{
    if (!code_)
        return PCRE2_ERROR_NOMATCH;
    return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject), PCRE2_SIZE(length), PCRE2_SIZE(start), options,
        context.matchData, context.matchContext);
}

// An anchor or a lookbehind makes a single-byte probe meaningless.
static bool hasAnchorOrLookbehind(const QByteArray& pattern)
{
    bool inClass = false;
    for (int i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            char n = pattern[++i];
            if (!inClass && QByteArray("AbBGZz").contains(n))
                return true;
            continue;
        }
        if (inClass) {
            if (c == ']')
                inClass = false;
            continue;
        }
        if (c == '[')
            inClass = true;
        else if (c == '^' || c == '$')
            return true;
        else if (c == '(' && pattern.mid(i, 4).startsWith("(?<") && i + 3 < pattern.size()
            && (pattern[i + 3] == '=' || pattern[i + 3] == '!'))
            return true;
    }
    return false;
}

std::unique_ptr<StartByteSet> InputPattern::startByteSet(const QByteArray& pattern)
{
    auto set = std::make_unique<StartByteSet>();
    const uint32_t options = PCRE2_DUPNAMES | PCRE2_NO_AUTO_CAPTURE | PCRE2_DOTALL;
    pcre2_code* code = compile(pattern, options);
    if (!code)
        return nullptr;
    const uint8_t* bitmap = nullptr;
    pcre2_pattern_info(code, PCRE2_INFO_FIRSTBITMAP, &bitmap);
    if (bitmap) {
        for (int b = 0; b < 256; ++b) {
            if (bitmap[b / 8] & (1u << (b % 8)))
                set->bytes.set(size_t(b));
        }
    }
    uint32_t firstType = 0;
    pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &firstType);
    if (firstType == 1) {
        uint32_t unit = 0;
        pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODEUNIT, &unit);
        if (unit < 256)
            set->bytes.set(unit);
    }
    if (set->bytes.none() && !hasAnchorOrLookbehind(pattern)) {
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
        for (int b = 0; b < 256; ++b) {
            unsigned char byte = static_cast<unsigned char>(b);
            int rc = pcre2_match(code, &byte, 1, 0, PCRE2_PARTIAL_HARD, data, nullptr);
            // Only what begins at the byte counts: an empty partial match at the
            // end of the subject says nothing about the byte.
            if ((rc > 0 || rc == PCRE2_ERROR_PARTIAL) && pcre2_get_ovector_pointer(data)[0] == 0
                && (rc == PCRE2_ERROR_PARTIAL || pcre2_get_ovector_pointer(data)[1] > 0))
                set->bytes.set(size_t(b));
        }
        pcre2_match_data_free(data);
    }
    pcre2_code_free(code);
    if (set->bytes.none())
        return nullptr;
    return set;
}
