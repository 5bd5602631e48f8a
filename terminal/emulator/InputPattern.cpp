#include "terminal/emulator/InputPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>

InputPatternContext::~InputPatternContext()
{
    for (pcre2_match_data* data : branchData)
        pcre2_match_data_free(data);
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

static std::vector<QByteArray> namesOf(pcre2_code* code)
{
    uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    std::vector<QByteArray> names(captures + 1);
    uint32_t nameCount = 0;
    uint32_t entrySize = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &nameCount);
    pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
    pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
    for (uint32_t i = 0; i < nameCount; ++i) {
        PCRE2_SPTR entry = table + size_t(i) * entrySize;
        uint32_t group = (uint32_t(entry[0]) << 8) | entry[1];
        if (group < names.size())
            names[group] = QByteArray(reinterpret_cast<const char*>(entry + 2));
    }
    return names;
}

// A group whose name begins with an upper-case letter names a command: the
// name with that letter lowered.
static std::vector<QByteArray> commandsOf(const std::vector<QByteArray>& names)
{
    std::vector<QByteArray> commands(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const QByteArray& name = names[i];
        if (!name.isEmpty() && name[0] >= 'A' && name[0] <= 'Z') {
            commands[i] = name;
            commands[i][0] = char(name[0] - 'A' + 'a');
        }
    }
    return commands;
}

namespace {

// The top level of a pattern text: its alternatives, with the groups that
// only define subroutines ("(?<name>...){0}") at the start kept apart. Empty
// when the text uses something whose meaning depends on the rest of the
// pattern (back references, conditions, recursion, option settings, verbs).
struct TopLevel {
    QByteArray prefix;
    QList<QByteArray> alternatives;
    QList<QByteArray> prefixNames;
};

// The end of the character class that starts at i (the index after its "]").
int classEnd(const QByteArray& t, int i)
{
    int j = i + 1;
    if (j < t.size() && t[j] == '^')
        ++j;
    if (j < t.size() && t[j] == ']')
        ++j;
    while (j < t.size() && t[j] != ']') {
        if (t[j] == '\\')
            j += 2;
        else if (t[j] == '[' && j + 1 < t.size() && t[j + 1] == ':')
            j = t.indexOf(":]", j + 2) < 0 ? t.size() : t.indexOf(":]", j + 2) + 2;
        else
            ++j;
    }
    return j + 1;
}

// The index after the group that opens at i; -1 when it does not close.
int groupEnd(const QByteArray& t, int i)
{
    int depth = 0;
    for (int j = i; j < t.size();) {
        char c = t[j];
        if (c == '\\') {
            j += 2;
        } else if (c == '[') {
            j = classEnd(t, j);
        } else {
            if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                return j + 1;
            ++j;
        }
    }
    return -1;
}

bool splitTopLevel(const QByteArray& t, TopLevel& top)
{
    static const char* const unsupported[] = {"\\k", "\\g", "\\Q", "(?P=", "(?P>", "(?(", "(?R", "(?+", "(?-",
        "(*", "(?#", "(?|", "(?0", "(?1", "(?2", "(?3", "(?4", "(?5", "(?6", "(?7", "(?8", "(?9"};
    for (const char* marker : unsupported) {
        if (t.contains(marker))
            return false;
    }
    int start = 0;
    // The subroutine definitions at the very start.
    while (t.mid(start, 3) == "(?<" && start + 3 < t.size() && t[start + 3] != '=' && t[start + 3] != '!') {
        int end = groupEnd(t, start);
        if (end < 0 || t.mid(end, 3) != "{0}")
            break;
        int nameEnd = t.indexOf('>', start);
        top.prefixNames.append(t.mid(start + 3, nameEnd - start - 3));
        top.prefix += t.mid(start, end + 3 - start);
        start = end + 3;
    }
    int depth = 0;
    int from = start;
    for (int j = start; j < t.size();) {
        char c = t[j];
        if (c == '\\') {
            j += 2;
            continue;
        }
        if (c == '[') {
            j = classEnd(t, j);
            continue;
        }
        if (c == '(') {
            // An option setting such as (?i) changes what follows it.
            if (j + 1 < t.size() && t[j + 1] == '?') {
                int k = j + 2;
                while (k < t.size() && (std::isalpha(uchar(t[k])) || t[k] == '-' || t[k] == '^'))
                    ++k;
                if (k > j + 2 && k < t.size() && t[k] == ')')
                    return false;
            }
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == '|' && depth == 0) {
            top.alternatives.append(t.mid(from, j - from));
            from = j + 1;
        }
        ++j;
    }
    top.alternatives.append(t.mid(from));
    // A subroutine call may only reach the definitions at the start.
    for (int i = t.indexOf("(?&"); i >= 0; i = t.indexOf("(?&", i + 3)) {
        QByteArray name = t.mid(i + 3, t.indexOf(')', i) - i - 3);
        if (!top.prefixNames.contains(name))
            return false;
    }
    return depth == 0 && top.alternatives.size() > 1;
}

// The alternative with its named groups made non-capturing.
QByteArray withoutCaptures(const QByteArray& t)
{
    QByteArray out;
    out.reserve(t.size());
    for (int j = 0; j < t.size();) {
        char c = t[j];
        if (c == '\\') {
            out += t.mid(j, 2);
            j += 2;
        } else if (c == '[') {
            int end = classEnd(t, j);
            out += t.mid(j, end - j);
            j = end;
        } else if (c == '(' && (t.mid(j, 3) == "(?<" || t.mid(j, 4) == "(?P<" || t.mid(j, 3) == "(?'")
            && !(t.mid(j, 4) == "(?<=" || t.mid(j, 4) == "(?<!")) {
            int close = t.indexOf(t.mid(j, 3) == "(?'" ? '\'' : '>', j + 3);
            out += "(?:";
            j = close + 1;
        } else {
            out += c;
            ++j;
        }
    }
    return out;
}

} // namespace

void InputPattern::buildRouter(const QByteArray& text, uint32_t options)
{
    TopLevel top;
    if (!splitTopLevel(text, top))
        return;
    QByteArray routerText = top.prefix + "(?:";
    for (int k = 0; k < top.alternatives.size(); ++k) {
        if (k > 0)
            routerText += '|';
        routerText += withoutCaptures(top.alternatives[k]) + "(*:" + QByteArray::number(k) + ")";
    }
    routerText += ')';
    std::vector<Branch> branches;
    auto release = [&branches](pcre2_code* router) {
        pcre2_code_free(router);
        for (Branch& branch : branches)
            pcre2_code_free(branch.code);
    };
    pcre2_code* router = compile(routerText, options);
    if (!router)
        return release(nullptr);
    for (const QByteArray& alternative : top.alternatives) {
        Branch branch;
        // A branch is only ever tried where the router found it; anchored at
        // compile time, so that the JIT code serves that match.
        branch.code = compile(top.prefix + alternative, options | PCRE2_ANCHORED);
        if (!branch.code)
            return release(router);
        branch.names = namesOf(branch.code);
        branch.commands = commandsOf(branch.names);
        branches.push_back(std::move(branch));
    }
    pcre2_jit_compile(router, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD);
    for (Branch& branch : branches)
        pcre2_jit_compile(branch.code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD);
    router_ = router;
    branches_ = std::move(branches);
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
    if (captureCount_ > 0) {
        groupNames_ = namesOf(code_);
        commandNames_ = commandsOf(groupNames_);
    }
    if (partial && !anchored)
        buildRouter(text, options);
}

InputPattern::~InputPattern()
{
    contexts_.clear();
    for (Branch& branch : branches_)
        pcre2_code_free(branch.code);
    pcre2_code_free(router_);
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
        if (router_) {
            context->branchData.push_back(pcre2_match_data_create_from_pattern(router_, nullptr));
            for (const Branch& branch : branches_)
                context->branchData.push_back(pcre2_match_data_create_from_pattern(branch.code, nullptr));
        }
        setContext(*context, context->matchData, &groupNames_, &commandNames_);
        slot = std::move(context);
    }
    return *slot;
}

void InputPattern::setContext(ThreadContext& context, pcre2_match_data* data, const std::vector<QByteArray>* names,
    const std::vector<QByteArray>* commands) const
{
    context.ovector = pcre2_get_ovector_pointer(data);
    context.pairs = pcre2_get_ovector_count(data);
    context.names = names;
    context.commands = commands;
}

int InputPattern::match(const char* subject, int64_t length, int64_t start, uint32_t options,
    ThreadContext& context) const
{
    if (!code_)
        return PCRE2_ERROR_NOMATCH;
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject);
    if (router_) {
        pcre2_match_data* routed = context.branchData[0];
        int rc = pcre2_match(router_, bytes, PCRE2_SIZE(length), PCRE2_SIZE(start), options, routed,
            context.matchContext);
        setContext(context, routed, &groupNames_, &commandNames_);
        if (rc <= 0)
            return rc; // no match, a partial one or an error: group 0 is all that is read
        const PCRE2_SIZE* found = pcre2_get_ovector_pointer(routed);
        size_t k = 0;
        PCRE2_SPTR mark = pcre2_get_mark(routed);
        bool ok = mark && *mark;
        for (; ok && *mark; ++mark) {
            ok = *mark >= '0' && *mark <= '9';
            k = k * 10 + size_t(*mark - '0');
        }
        if (ok && k < branches_.size()) {
            pcre2_match_data* data = context.branchData[k + 1];
            int branchRc = pcre2_match(branches_[k].code, bytes, PCRE2_SIZE(length), found[0], options, data,
                context.matchContext);
            const PCRE2_SIZE* got = pcre2_get_ovector_pointer(data);
            if (branchRc > 0 && got[0] == found[0] && got[1] == found[1]) {
                setContext(context, data, &branches_[k].names, &branches_[k].commands);
                return branchRc;
            }
        }
    }
    return matchWhole(subject, length, start, options, context);
}

int InputPattern::matchWhole(const char* subject, int64_t length, int64_t start, uint32_t options,
    ThreadContext& context) const
{
    if (!code_)
        return PCRE2_ERROR_NOMATCH;
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject), PCRE2_SIZE(length), PCRE2_SIZE(start),
        options, context.matchData, context.matchContext);
    setContext(context, context.matchData, &groupNames_, &commandNames_);
    return rc;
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
