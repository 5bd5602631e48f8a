#pragma once

#include "text/regex/ThreadSlots.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class ByteSet;
class Pcre2Pattern;
namespace Pcre2 {
class JitContext;
}

// One thread's view of an input pattern: the match contexts of its parts and,
// after a match, the offsets and group names of the part that matched.
struct InputPatternContext {
    Pcre2::JitContext* whole = nullptr;
    Pcre2::JitContext* router = nullptr;
    Pcre2::JitContext* anchoredRouter = nullptr;
    std::vector<Pcre2::JitContext*> branches;
    const size_t* ovector = nullptr;
    uint32_t pairs = 0;
    // Names of the groups that ovector describes, by group number, and for
    // the groups that name a command, that command (first letter lowered).
    const std::vector<QByteArray>* names = nullptr;
    const std::vector<QByteArray>* commands = nullptr;

    // Offsets of a group in the last match; -1 when unset.
    int64_t groupStart(int group) const
    {
        return group < 0 || uint32_t(group) >= pairs || ovector[2 * group] == ~size_t(0) ? -1
                                                                                        : int64_t(ovector[2 * group]);
    }
    int64_t groupEnd(int group) const
    {
        return group < 0 || uint32_t(group) >= pairs || ovector[2 * group + 1] == ~size_t(0)
            ? -1
            : int64_t(ovector[2 * group + 1]);
    }
};

// A terminal type's input pattern: compiled once, matched from every session
// thread, partial matches included. Every match pays for every capture group
// of a pattern, so a pattern made of many alternatives is also compiled as a
// router that marks which alternative matched, and as one small anchored
// pattern per alternative that then yields the captures. The router keeps the
// few groups of the leading alternatives, which then need no second match.
class InputPattern {
public:
    using ThreadContext = InputPatternContext;
    // Groups of the leading alternatives that the router captures itself.
    // Every match pays for them, whichever alternative it finds, so a few
    // only: enough for renditions and cursor positioning.
    static constexpr int keptGroupBudget = 8;

    explicit InputPattern(const QByteArray& pattern, uint32_t options);
    ~InputPattern();
    InputPattern(const InputPattern&) = delete;
    InputPattern& operator=(const InputPattern&) = delete;

    bool isValid() const;
    bool hasCaptureGroups() const;
    bool usesRouter() const { return router_ != nullptr; }
    // Indexed by group number; empty for an unnamed group. Read once at
    // construction, so that threads sharing the pattern only ever read it.
    const std::vector<QByteArray>& groupNames() const { return groupNames_; }
    // Groups whose names stand for longer command names (group name to
    // command name); set once, before any thread matches.
    void setCommandAliases(const std::map<QByteArray, QByteArray>& aliases);
    // The calling thread's context; it goes when the thread ends, with the
    // part contexts it points into.
    ThreadContext& threadContext() const;
    // The PCRE2 result: >0 match, -1 no match, -2 partial, below that an error.
    int match(const char* subject, int64_t length, int64_t start, uint32_t options, ThreadContext& context) const;
    // The same for a sequence that begins at start: a byte that begins none
    // costs one attempt, where match would search the rest of the subject.
    int matchAt(const char* subject, int64_t length, int64_t start, uint32_t options, ThreadContext& context) const;
    // The match of the whole pattern, without the router; for comparison.
    int matchWhole(const char* subject, int64_t length, int64_t start, uint32_t options,
        ThreadContext& context) const;
    // Whether a match may read before where it starts (lookbehind, \b).
    bool looksBehind() const;
    // The bytes at which a match can begin; null when any byte may.
    std::unique_ptr<ByteSet> startByteSet(const QByteArray& pattern) const;

private:
    struct Branch {
        std::unique_ptr<Pcre2Pattern> pattern;
        std::vector<QByteArray> names;
        std::vector<QByteArray> commands;
    };
    void buildRouter(const QByteArray& text, uint32_t options);
    int routedMatch(const Pcre2Pattern& router, Pcre2::JitContext& routed, const char* subject, int64_t length,
        int64_t start, uint32_t options, ThreadContext& context) const;
    static void point(ThreadContext& context, const Pcre2::JitContext& jit, const std::vector<QByteArray>* names,
        const std::vector<QByteArray>* commands);

    std::unique_ptr<Pcre2Pattern> whole_;
    std::vector<QByteArray> groupNames_;
    std::vector<QByteArray> commandNames_;
    std::unique_ptr<Pcre2Pattern> router_;
    // The router anchored where the match starts, for matchAt.
    std::unique_ptr<Pcre2Pattern> anchoredRouter_;
    // The router's group names and commands; only the groups of the first
    // keptBranches_ alternatives are captured there.
    std::vector<QByteArray> routerNames_;
    std::vector<QByteArray> routerCommands_;
    size_t keptBranches_ = 0;
    std::vector<Branch> branches_;
    // Kept per thread by an identity that no later thread gets again: a new
    // thread may have the system identity of one that ended.
    mutable PerThread<ThreadContext> contexts_;
};
