#include "terminal/emulator/InputPattern.h"

#include "text/regex/ByteSet.h"
#include "text/regex/Pcre2JitContext.h"
#include "text/regex/Pcre2Pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>

static std::vector<QByteArray> namesOf(Pcre2Pattern& pattern)
{
    const QList<QByteArray>& list = pattern.groupNameList();
    return std::vector<QByteArray>(list.begin(), list.end());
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

InputPattern::InputPattern(const QByteArray& pattern, uint32_t options)
    : whole_(std::make_unique<Pcre2Pattern>(pattern.toStdString(), false, true, options))
{
    if (!whole_->code())
        return;
    groupNames_ = namesOf(*whole_);
    commandNames_ = commandsOf(groupNames_);
    buildRouter(pattern, options);
}

// The contexts, declared last, go first: they point into the parts' own
// per-thread contexts.
InputPattern::~InputPattern() = default;

bool InputPattern::isValid() const
{
    return whole_->code() != nullptr;
}

bool InputPattern::hasCaptureGroups() const
{
    return whole_->hasCaptures();
}

void InputPattern::buildRouter(const QByteArray& text, uint32_t options)
{
    TopLevel top;
    if (!splitTopLevel(text, top))
        return;
    std::vector<Branch> branches;
    for (const QByteArray& alternative : top.alternatives) {
        Branch branch;
        // A branch is only tried where the router found it: anchored there.
        branch.pattern = std::make_unique<Pcre2Pattern>((top.prefix + alternative).toStdString(), true, true, options);
        if (!branch.pattern->code())
            return;
        branch.names = namesOf(*branch.pattern);
        branch.commands = commandsOf(branch.names);
        branches.push_back(std::move(branch));
    }
    // The first alternatives of a type are its commonest sequences (renditions,
    // cursor positioning): the router keeps their groups, as many as a match
    // pays for at little cost, so that they need no second match.
    Pcre2Pattern prefix(top.prefix.toStdString(), false, false, options);
    const int prefixGroups = prefix.code() ? prefix.captureCount() : -1;
    int budget = prefixGroups < 0 ? 0 : keptGroupBudget;
    size_t kept = 0;
    for (; kept < branches.size(); ++kept) {
        const int groups = branches[kept].pattern->captureCount() - prefixGroups;
        if (groups < 0 || groups > budget)
            break;
        budget -= groups;
    }
    QByteArray routerText = top.prefix + "(?:";
    for (int k = 0; k < top.alternatives.size(); ++k) {
        if (k > 0)
            routerText += '|';
        const QByteArray& alternative = top.alternatives[k];
        routerText += size_t(k) < kept ? alternative : withoutCaptures(alternative);
        routerText += "(*:" + QByteArray::number(k) + ")";
    }
    routerText += ')';
    auto router = std::make_unique<Pcre2Pattern>(routerText.toStdString(), false, true, options);
    auto anchoredRouter = std::make_unique<Pcre2Pattern>(routerText.toStdString(), true, true, options);
    if (!router->code() || !anchoredRouter->code())
        return;
    routerNames_ = namesOf(*router);
    routerCommands_ = commandsOf(routerNames_);
    keptBranches_ = kept;
    router_ = std::move(router);
    anchoredRouter_ = std::move(anchoredRouter);
    branches_ = std::move(branches);
}

void InputPattern::setCommandAliases(const std::map<QByteArray, QByteArray>& aliases)
{
    auto apply = [&aliases](const std::vector<QByteArray>& names, std::vector<QByteArray>& commands) {
        for (size_t i = 0; i < names.size(); ++i) {
            auto it = aliases.find(names[i]);
            if (it != aliases.end() && !commands[i].isEmpty())
                commands[i] = it->second;
        }
    };
    apply(groupNames_, commandNames_);
    apply(routerNames_, routerCommands_);
    for (Branch& branch : branches_)
        apply(branch.names, branch.commands);
}

InputPattern::ThreadContext& InputPattern::threadContext() const
{
    return contexts_.local([this] {
        auto context = std::make_unique<ThreadContext>();
        context->whole = &whole_->threadContext();
        if (router_) {
            context->router = &router_->threadContext();
            context->anchoredRouter = &anchoredRouter_->threadContext();
            for (const Branch& branch : branches_)
                context->branches.push_back(&branch.pattern->threadContext());
        }
        point(*context, *context->whole, &groupNames_, &commandNames_);
        return context.release();
    });
}

void InputPattern::point(ThreadContext& context, const Pcre2::JitContext& jit, const std::vector<QByteArray>* names,
    const std::vector<QByteArray>* commands)
{
    context.ovector = jit.ovector;
    context.pairs = jit.pairCount;
    context.names = names;
    context.commands = commands;
}

int InputPattern::match(const char* subject, int64_t length, int64_t start, uint32_t options,
    ThreadContext& context) const
{
    if (!router_)
        return matchWhole(subject, length, start, options, context);
    return routedMatch(*router_, *context.router, subject, length, start, options, context);
}

int InputPattern::matchAt(const char* subject, int64_t length, int64_t start, uint32_t options,
    ThreadContext& context) const
{
    // Without alternatives to route, and where a branch disagrees with the
    // router, the whole pattern searches: only a sequence at start counts.
    const int rc = router_
        ? routedMatch(*anchoredRouter_, *context.anchoredRouter, subject, length, start, options, context)
        : matchWhole(subject, length, start, options, context);
    if ((rc > 0 || rc == PCRE2_ERROR_PARTIAL) && context.groupStart(0) != start)
        return PCRE2_ERROR_NOMATCH;
    return rc;
}

int InputPattern::routedMatch(const Pcre2Pattern& router, Pcre2::JitContext& routed, const char* subject,
    int64_t length, int64_t start, uint32_t options, ThreadContext& context) const
{
    int rc = router.jitMatch(subject, length, start, options, routed);
    point(context, routed, &groupNames_, &commandNames_);
    if (rc <= 0)
        return rc; // no match, a partial one or an error: group 0 is all that is read
    size_t k = 0;
    PCRE2_SPTR mark = pcre2_get_mark(routed.matchData);
    bool ok = mark && *mark;
    for (; ok && *mark; ++mark) {
        ok = *mark >= '0' && *mark <= '9';
        k = k * 10 + size_t(*mark - '0');
    }
    if (ok && k < keptBranches_) {
        point(context, routed, &routerNames_, &routerCommands_);
        return rc;
    }
    if (ok && k < branches_.size()) {
        const size_t s = routed.ovector[0];
        const size_t e = routed.ovector[1];
        Pcre2::JitContext& jit = *context.branches[k];
        int branchRc = branches_[k].pattern->jitMatch(subject, length, int64_t(s), options, jit);
        if (branchRc > 0 && jit.ovector[0] == s && jit.ovector[1] == e) {
            point(context, jit, &branches_[k].names, &branches_[k].commands);
            return branchRc;
        }
    }
    return matchWhole(subject, length, start, options, context);
}

int InputPattern::matchWhole(const char* subject, int64_t length, int64_t start, uint32_t options,
    ThreadContext& context) const
{
    int rc = whole_->jitMatch(subject, length, start, options, *context.whole);
    point(context, *context.whole, &groupNames_, &commandNames_);
    return rc;
}

bool InputPattern::looksBehind() const
{
    return whole_->maxLookbehind() != 0;
}

std::unique_ptr<ByteSet> InputPattern::startByteSet(const QByteArray& pattern) const
{
    return whole_->startByteSet(pattern.toStdString());
}
