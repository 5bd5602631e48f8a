#pragma once

#include "app/SpinLock.h"

#include <QByteArray>

#include <bitset>
#include <cstdint>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;
struct pcre2_real_jit_stack_8;

// Match data and JIT stack of one thread; owned by its pattern.
struct InputPatternContext {
    pcre2_real_match_data_8* matchData = nullptr;
    pcre2_real_match_context_8* matchContext = nullptr;
    pcre2_real_jit_stack_8* jitStack = nullptr;
    const size_t* ovector = nullptr;
    uint32_t pairs = 0;
    // Names of the groups that ovector describes, by group number, and for
    // the groups that name a command, that command (first letter lowered).
    const std::vector<QByteArray>* names = nullptr;
    const std::vector<QByteArray>* commands = nullptr;
    // One match data for the router and for each of its branches.
    std::vector<pcre2_real_match_data_8*> branchData;
    ~InputPatternContext();
    // Offsets of a group in the last match; -1 when unset.
    int64_t groupStart(int group) const
    {
        return group < 0 || uint32_t(group) >= pairs || ovector[2 * group] == ~size_t(0) ? -1 : int64_t(ovector[2 * group]);
    }
    int64_t groupEnd(int group) const
    {
        return group < 0 || uint32_t(group) >= pairs || ovector[2 * group + 1] == ~size_t(0) ? -1
                                                                                            : int64_t(ovector[2 * group + 1]);
    }
};

// The bytes at which a match of a pattern can begin.
struct StartByteSet {
    std::bitset<256> bytes;
};

// One PCRE2 pattern compiled once (with JIT when available) and matched from
// any thread through per-thread match data. Until the regex layer's own
// pattern class is available the terminal compiles its input patterns here.
class InputPattern {
public:
    using ThreadContext = InputPatternContext;


    // partial: DOTALL is added and the JIT code serves complete and hard-partial matching.
    InputPattern(const QByteArray& pattern, bool anchored, bool partial, uint32_t options);
    ~InputPattern();
    InputPattern(const InputPattern&) = delete;
    InputPattern& operator=(const InputPattern&) = delete;

    bool isValid() const { return code_ != nullptr; }
    bool hasCaptureGroups() const { return captureCount_ > 0; }
    bool usesRouter() const { return router_ != nullptr; }
    // The match of the whole pattern, without the router; for comparison.
    int matchWhole(const char* subject, int64_t length, int64_t start, uint32_t options, ThreadContext& context) const;
    // Indexed by group number; empty for an unnamed group. Filled at compile time,
    // so threads that share the pattern only ever read it.
    const std::vector<QByteArray>& groupNames() const { return groupNames_; }
    ThreadContext& threadContext() const;
    // The PCRE2 return code: >0 match, -1 no match, -2 partial, below that an error.
    int match(const char* subject, int64_t length, int64_t start, uint32_t options, ThreadContext& context) const;

    // Null when no byte qualifies.
    static std::unique_ptr<StartByteSet> startByteSet(const QByteArray& pattern);

private:
    struct Branch {
        pcre2_real_code_8* code = nullptr;
        std::vector<QByteArray> names;
        std::vector<QByteArray> commands;
    };
    void buildRouter(const QByteArray& text, uint32_t options);
    void setContext(ThreadContext& context, pcre2_real_match_data_8* data, const std::vector<QByteArray>* names,
        const std::vector<QByteArray>* commands) const;

    pcre2_real_code_8* code_ = nullptr;
    // Every match pays for every capture group of the pattern, so a pattern
    // made of many alternatives is also compiled as a router without captures
    // that marks which alternative matched, and as one small pattern per
    // alternative that then yields the captures.
    pcre2_real_code_8* router_ = nullptr;
    std::vector<Branch> branches_;
    uint32_t captureCount_ = 0;
    std::vector<QByteArray> groupNames_;
    std::vector<QByteArray> commandNames_;
    mutable SpinLock contextsLock_;
    mutable std::unordered_map<std::thread::id, std::unique_ptr<ThreadContext>> contexts_;
};
