#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class DeluxeRegex;
namespace Lang {
class Lexer;
}
struct GrammarRule;

// A capture rule as its token rule uses it: the group it colours (any number,
// also 16 and above) and the rule.
using CaptureRuleEntry = std::pair<int32_t, GrammarRule*>;

// What a rule with patterns, captures or an end pattern carries beyond its own
// pattern. Owned by its rule; derived rules share their base rule's body.
struct GrammarRuleBody {
    std::shared_ptr<DeluxeRegex> endRegex;
    // The "while" pattern: the frame goes on over a line whose start it matches.
    std::shared_ptr<DeluxeRegex> whileRegex;
    // The end pattern text when it refers to begin groups; compiled per match.
    std::unique_ptr<QByteArray> rawEnd;
    // Filled by linking, in pattern order; containers are flattened away.
    std::vector<GrammarRule*> children;
    // Per child (null for none): an opening it shares with siblings, tried
    // once for all of them (see SharedPrefixGates.h). Filled with children.
    std::vector<std::shared_ptr<DeluxeRegex>> childGates;
    std::unique_ptr<std::vector<CaptureRuleEntry>> beginCaptureRules;
    std::unique_ptr<std::vector<CaptureRuleEntry>> endCaptureRules;
    // What the file named, resolved by linking.
    std::vector<QByteArray> patternKeys;
    std::vector<std::pair<int32_t, QByteArray>> beginCaptureKeys;
    std::vector<std::pair<int32_t, QByteArray>> endCaptureKeys;
};

// One matching rule of a grammar file. Rules belong to the process-wide
// GrammarRuleTable and live until exit; after linking they are read without a
// lock from every lexing thread.
struct GrammarRule {
    enum Flag : uint32_t {
        GroupMask = 0x000F,
        ChildUsesG = 0x0010,
        EndUsesG = 0x0020,
        BeginUsesG = 0x0040,
        NameHasCaptures = 0x0080,
        HasChildren = 0x0100,
        Standalone = 0x0200,
        Derived = 0x0400,
        BeginCaptures = 0x0800, // also set for a raw end pattern
        EndCaptures = 0x1000,
        Linked = 0x2000,
        // Being linked: set before the work, Linked only after it.
        Linking = 0x4000,
        // "applyEndPatternLast": the frame's children are tried before its end pattern.
        EndPatternLast = 0x8000,
        // The rule has a "while" pattern, checked at every line start while its frame is open.
        WhileRule = 0x10000,
        // Whether every pattern of the rule names a rule that is not there: known, and the answer.
        MissingKnown = 0x20000,
        PatternsMissing = 0x40000,
    };
    static constexpr uint32_t InitialFlags = 0x220F;

    GrammarRule() = default;
    ~GrammarRule();
    GrammarRule(const GrammarRule&) = delete;
    GrammarRule& operator=(const GrammarRule&) = delete;

    bool isLinked() const { return (flags.load(std::memory_order_acquire) & Linked) != 0; }
    bool hasFlag(uint32_t flag) const { return (flags.load(std::memory_order_relaxed) & flag) != 0; }
    bool isStandalone() const { return hasFlag(Standalone); }
    bool hasEndPattern() const { return body && (body->endRegex || body->rawEnd); }
    // The captures of a token matched in the mode (1 begin, 3 end); null for none.
    const std::vector<CaptureRuleEntry>* capturesFor(int mode) const;

    uint32_t index = 0;
    std::atomic<uint32_t> flags{InitialFlags};
    QByteArray name;
    QByteArray contentName;
    std::shared_ptr<DeluxeRegex> regex;
    // The begin or match pattern as the file wrote it.
    QByteArray pattern;
    GrammarRuleBody* body = nullptr;
    Lang::Lexer* grammar = nullptr;
    // A limit of the regex layer has been reported for this rule's patterns.
    std::atomic<bool> limitReported{false};
};
