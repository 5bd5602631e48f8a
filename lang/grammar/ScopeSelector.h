#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <memory>

struct pcre2_real_code_8;

// A scope selector as theme and language authors write it ('string - comment',
// 'meta.tag string, text.html', 'source.* keyword', or '/expression/'),
// compiled on its first test. Owned by whatever holds the selector (a colour
// scheme entry, a rule set) and deleted with it; nothing else keeps a
// reference. Tests may come from any thread: compilation and regular
// expression matches are serialised by process-wide locks.
class ScopeSelector {
public:
    enum Kind : uint8_t {
        NotCompiled = 0,
        NeverMatches = 1,
        Walked = 2,       // matched by stepping through the text
        Converted = 3,    // turned into an anchored regular expression
        AuthorPattern = 4 // the author's own expression between slashes
    };

    // Longest selector text and deepest group nesting that are compiled; a
    // selector past either never matches and says why in refusal().
    static constexpr int64_t MaximumLength = 64 * 1024;
    static constexpr int MaximumDepth = 64;
    // Backtracking steps of one match. Scope-name strings are short and a
    // match runs for every token painted, so a selector that backtracks past
    // this (an author's runaway expression) counts as not matching long
    // before the regular-expression layer's general limit would end it.
    static constexpr uint32_t MatchLimit = 1000000;

    explicit ScopeSelector(const QByteArray& text);
    ~ScopeSelector();
    ScopeSelector(const ScopeSelector&) = delete;
    ScopeSelector& operator=(const ScopeSelector&) = delete;

    // Compiles the selector on the first call and returns its kind (a Kind).
    uint8_t kind();

    // The selector as written while it has no pattern (kinds 0, 1 and 2).
    const QByteArray& text() const { return text_; }
    const std::shared_ptr<pcre2_real_code_8>& pattern() const { return pattern_; }
    // Whether the pattern carries JIT code (asking PCRE2 each match costs as
    // much as a short match).
    bool hasJit() const { return hasJit_; }
    // Why the selector was refused (too long, nested too deeply); empty for
    // every selector that compiled or fell back on its own.
    const QByteArray& refusal() const { return refusal_; }

private:
    void compile();

    std::atomic<uint8_t> kind_{NotCompiled};
    std::shared_ptr<pcre2_real_code_8> pattern_;
    QByteArray text_;
    QByteArray refusal_;
    bool hasJit_ = false;
};

// Scores a scope-name string (space-separated scope names, outermost first):
// 0 for a null selector, -1 for no match, else the byte offset just past the
// last name matched, so a deeper match scores higher. Compiles the selector on
// its first test.
int32_t matchScopeSelector(ScopeSelector* selector, const QByteArray& scopeNames);

// The anchored regular expression that a selector text becomes; empty text
// for a selector that selects everything. Sets *tooDeep (when given) and
// gives an empty result for groups nested past ScopeSelector::MaximumDepth.
QByteArray convertScopeSelector(const QByteArray& text, bool* tooDeep = nullptr);

// The textual match of a selector whose expression would not compile: names
// compared as prefixes of whole scope names, ignoring ASCII case.
int32_t walkScopeSelector(const ScopeSelector* selector, const QByteArray& scopeNames);
