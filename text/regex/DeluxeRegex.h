#pragma once

// A pattern compiled twice: by the engine, and by PCRE2 for a JIT fast path on
// contiguous windows of the subject where that gives the same answer.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class ByteSet;
struct CodecDescriptor;
struct MatchContext;
struct MatchWindow;
struct pcre2_real_code_8;
namespace RegexEngine {
struct re_pattern_buffer;
}

class DeluxeRegex {
public:
    enum Flag : uint8_t {
        HasCaptures = 0x01,
        HasStartAnchor = 0x02,
        HasGAnchor = 0x04, // "\G": PCRE2's form reads it at the start offset only
        NotEmpty = 0x08,
        LineStartOnly = 0x10, // every match begins at the text's start or after a line end
        HasTextStartAnchor = 0x20, // "\A": PCRE2 reads it at a window's start, the text's start only at 0
        HasLineStartAnchor = 0x40, // "^"
        // Opens with "^" or "\G", its only "\G": off the anchor it begins at line starts only.
        LineStartOffAnchor = 0x80,
    };
    // Whether the window must be free of CR for PCRE2 to answer.
    enum NewlineCheck : uint8_t { NoCheck = 0, NoCr = 1 };

    DeluxeRegex() = default;
    ~DeluxeRegex();
    DeluxeRegex(const DeluxeRegex&) = delete;
    DeluxeRegex& operator=(const DeluxeRegex&) = delete;

    // Empty when the engine rejects the pattern (with the message in error).
    static std::shared_ptr<DeluxeRegex> create(const std::string& pattern, unsigned options,
                                               const CodecDescriptor* codec, std::string* error);

    int captureCount() const;
    int nameCount() const;
    void namedGroups(std::vector<std::pair<std::string, int>>* out) const;
    bool mayStartWith(uint8_t byte) const;
    // The PCRE2 form unanchored, for one call that finds the first match in
    // a window from a start offset up to an offset limit: it reads every
    // start as the anchored form does. Compiled on first use (on any thread),
    // since only searches want it; null where a start would not read alike
    // ("\G", "\K", verbs and callouts) or PCRE2 rejects it. hasJit tells
    // whether it carries JIT code.
    const pcre2_real_code_8* searchForm(bool* hasJit) const;

    uint8_t flags = HasCaptures | HasStartAnchor | HasGAnchor | HasTextStartAnchor | HasLineStartAnchor;
    int32_t maxLookbehind = INT32_MAX; // in bytes
    int32_t minLength = INT32_MAX;
    uint8_t newlineCheck = NoCheck;
    uint8_t unitBytes = 1; // the most bytes one character of the PCRE2 form takes
    bool needsAsciiWindow = false; // PCRE2 answers only on windows of ASCII text
    // PCRE2 finds the same matches, but a group that a call sets may hold
    // another value after one: its "no match" stands, and the engine reads a match.
    bool groupsApart = false;
    // Whether a search reads every start as the anchored match there does (no
    // "\\G", "\\K", verbs or callouts): then a search that finds nothing
    // before a position stands for the anchored matches at every start before it.
    bool startsReadAlike = false;
    RegexEngine::re_pattern_buffer* engine = nullptr;
    // PCRE2's form anchored at the start offset, for what it tells of the
    // pattern; matched only through anchoredForm, which gives it JIT code.
    pcre2_real_code_8* pcre = nullptr;
    // pcre with its JIT code, compiled on first use (on any thread): a
    // grammar's patterns are all compiled when a file of its language opens,
    // before the first colours, and many of them are never tried. hasJit
    // tells whether it carries JIT code (asked once: the question costs as
    // much as a short match).
    const pcre2_real_code_8* anchoredForm(bool* hasJit) const;
    // Whether anchoredForm has compiled its JIT code.
    bool anchoredFormBuilt() const { return jitBuilt_.load(std::memory_order_acquire); }
    // Whether the pattern has a form with "\A" and "\G" that never hold
    // (offForm), for starts where the engine's hold nowhere the match reads:
    // PCRE2 reads "\A" at a window's start and "\G" at the start offset.
    bool hasOffForm() const { return !offPattern_.empty(); }
    // That form, compiled on first use (on any thread): a grammar's patterns
    // are compiled when a file of its language opens, and most of them are
    // never tried off their anchors' places. Null when PCRE2 cannot read it.
    const pcre2_real_code_8* offForm(bool* hasJit) const;
    // Whether offForm has been compiled.
    bool offFormBuilt() const { return offBuilt_.load(std::memory_order_acquire); }
    std::unique_ptr<ByteSet> startBytes; // null when any byte may begin a match

private:
    // What the search form is compiled from; empty pattern for none.
    std::string searchPattern_;
    uint32_t searchOptions_ = 0;
    uint32_t searchNewline_ = 0;
    mutable std::once_flag searchOnce_;
    mutable pcre2_real_code_8* searchCode_ = nullptr;
    mutable bool searchHasJit_ = false;
    mutable std::once_flag jitOnce_;
    mutable bool pcreHasJit_ = false;
    mutable std::atomic<bool> jitBuilt_{false};
    // What offForm is compiled from (with the anchored form's options); empty for none.
    std::string offPattern_;
    uint32_t offOptions_ = 0;
    uint32_t offNewline_ = 0;
    mutable std::once_flag offOnce_;
    mutable pcre2_real_code_8* offCode_ = nullptr;
    mutable bool offHasJit_ = false;
    mutable std::atomic<bool> offBuilt_{false};
};

// The length of a window's bytes without a UTF-8 character cut short at
// their end: where PCRE2 may read a window as its whole subject.
int64_t completeUtf8Length(const char* buffer, int64_t length);
// Tells of the window's first usableLength bytes (in the scan's answers)
// whether a CR stands among them, around which PCRE2 reads line ends
// differently from the engine, whether they are well-formed UTF-8, which
// PCRE2 alone matches, and whether they are ASCII throughout. Each kind is
// looked for only past where the window's last scan for it stopped.
void scanWindow(MatchWindow& w, int64_t usableLength);

// The match length at `at` (-1 for none, or a negative error code); the
// context records which engine answered. gpos is what "\G" stands for.
int64_t matchDeluxeRegex(MatchContext& context, const std::shared_ptr<DeluxeRegex>& regex, int64_t gpos, int64_t at,
                         int64_t end);
int64_t matchDeluxeRegexAt(MatchContext& context, const std::shared_ptr<DeluxeRegex>& regex, int64_t at,
                           int64_t end);
