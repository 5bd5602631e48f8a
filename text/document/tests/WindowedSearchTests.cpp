#include "text/document/DocumentRegex.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/Pcre2JitContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace test_WindowedSearchTests {

// A forward search over text handed out in windows must find exactly the
// match that trying the anchored match at each start in turn finds first,
// from every start and for ranges and ends inside the text, however the
// windows cut it: at a CR, inside a character, before a look-behind's text.

namespace {

// A text read through windows of a fixed size at fixed places; the subject
// comes first so that the plain memory reader can read it.
struct WindowedText {
    MemorySubject subject;
    int64_t size = 0;
};

int refillWindowed(MatchWindow* window, void* userData, int64_t position)
{
    const auto* text = static_cast<const WindowedText*>(userData);
    const int64_t length = text->subject.length;
    if (position < 0 || position >= length) {
        window->buffer = nullptr;
        window->start = position;
        window->length = 0;
        return 0;
    }
    window->start = position / text->size * text->size;
    window->buffer = text->subject.data + window->start;
    window->length = std::min(text->size, length - window->start);
    return 0;
}

void installWindowed(MatchContext& context, WindowedText& text)
{
    installMemorySubject(context, &text.subject);
    context.userData = &text;
    context.window.refill = refillWindowed;
    context.region = threadMatchRegion();
    context.keepRegion = 1;
}

struct Found {
    int64_t start = -1;
    int64_t end = -1;
    bool operator==(const Found& other) const { return start == other.start && end == other.end; }
};

std::ostream& operator<<(std::ostream& out, const Found& found)
{
    return out << "[" << found.start << ", " << found.end << ")";
}

// Starts that the search treats as character starts.
bool charStart(const std::string& text, const CodecDescriptor* codec, int64_t at)
{
    return codec != &CodecUtf8 || at >= static_cast<int64_t>(text.size())
           || (static_cast<uint8_t>(text[static_cast<size_t>(at)]) & 0xC0) != 0x80;
}

// The match at every start, tried one by one through a context of its own.
std::vector<Found> everyStart(WindowedText& text, const CodecDescriptor* codec,
                              const std::shared_ptr<DeluxeRegex>& regex, unsigned options, int64_t end)
{
    MatchContext context;
    installWindowed(context, text);
    context.options = options;
    const std::string bytes(text.subject.data, static_cast<size_t>(text.subject.length));
    std::vector<Found> found(static_cast<size_t>(end + 1));
    for (int64_t at = 0; at <= end; ++at) {
        if (!charStart(bytes, codec, at))
            continue;
        const int64_t matched = matchDeluxeRegexAt(context, regex, at, end);
        EXPECT_GE(matched, -1) << "at " << at;
        if (matched >= 0) {
            found[static_cast<size_t>(at)] = Found{at, DocumentRegex::matchEnd(context)};
            EXPECT_EQ(found[static_cast<size_t>(at)].end, at + matched) << "at " << at;
        }
    }
    return found;
}

// The same, tried only at the starts asked for, for long texts.
class LazyEveryStart {
public:
    LazyEveryStart(WindowedText& text, const std::shared_ptr<DeluxeRegex>& regex, int64_t end)
        : regex_(regex)
        , end_(end)
    {
        installWindowed(context_, text);
    }

    Found firstIn(int64_t start, int64_t range)
    {
        for (int64_t at = start; at <= range; ++at) {
            auto known = tried_.find(at);
            if (known == tried_.end()) {
                const int64_t matched = matchDeluxeRegexAt(context_, regex_, at, end_);
                EXPECT_GE(matched, -1) << "at " << at;
                known = tried_.emplace(at, matched >= 0 ? Found{at, DocumentRegex::matchEnd(context_)} : Found{}).first;
            }
            if (known->second.start >= 0)
                return known->second;
        }
        return Found{};
    }

private:
    MatchContext context_;
    std::shared_ptr<DeluxeRegex> regex_;
    int64_t end_;
    std::map<int64_t, Found> tried_;
};

Found firstIn(const std::vector<Found>& every, int64_t start, int64_t range)
{
    for (int64_t at = start; at <= range; ++at) {
        if (every[static_cast<size_t>(at)].start >= 0)
            return every[static_cast<size_t>(at)];
    }
    return Found{};
}

Found searched(MatchContext& context, const DocumentRegex::Regex& regex, int64_t end, int64_t start, int64_t range)
{
    const int64_t at = DocumentRegex::search(context, regex, end, start, range);
    if (at < 0) {
        EXPECT_EQ(at, -1);
        return Found{};
    }
    return Found{at, DocumentRegex::matchEnd(context)};
}

struct Pattern {
    const char* text;
    unsigned options;
};

const Pattern kPatterns[] = {
    {"[a-z]+ing", 0},
    {"[a-z]+ing\\b", 0},
    {"[a-z]+ing", IgnoreCase},
    {"the", IgnoreCase},
    {"(?i)holmes|watson", 0},
    {"\\w+@\\w+\\.com", 0},
    {"[0-9]+", 0},
    {"^Holmes", 0},
    {"(?<=n)g", 0},
    {"(?<=ri)ng|(?<!\\w)t", 0},
    {"\\bth", 0},
    {"^t|^$", 0},
    {"\\Aa|z\\z|\\Z", 0},
    {"g$", 0},
    {"x?", 0},
    {"x*", FindNotEmpty},
    {"\\r$", 0},
    {"\\r\\n|\\r|\\n", 0},
    {"[^a-z ]", 0},
    {"\xC3\xA9+", 0},
    {".{3}\xC3\xA9", 0},
    {"e.{0,3}r", 0},
    {"([a-z])(x)?\\1", 0},
    {"i[a-z]*\\s+[a-z ]{25}", 0},
    {"\\Gt", 0},
    {"t\\Kh", 0},
    {"zzzq", 0},
    {"([a-z]\\g<1>?[a-z])", 0},
    {"(t)h\\g<1>?|\\g<1>e", 0}, // a call from outside its group: PCRE2 leaves the group otherwise
};

const std::string kProse = "The king was reading; nothing string-thing\r\nTHE the_ theme other the.\n"
                           "Holmes bring\xC3\xA9 \xC3\x89t\xC3\xA9 singing\rmail.me@post.com 221b\n"
                           "\n\xFF watson x\xC3 \x80tt Holmes ring\r\n\r\rz";

} // namespace

TEST(DocumentWindowedSearch, SearchFromEveryStartFindsWhatEveryStartFinds)
{
    const CodecDescriptor* codecs[] = {&CodecUtf8, &CodecUsAscii};
    const int64_t windowSizes[] = {3, 7, 16, 61, 4096};
    const int64_t length = static_cast<int64_t>(kProse.size());
    const int64_t ends[] = {length, length - 7, 100};
    // The JIT code and the interpreter keep to the offset limit differently.
    for (const bool jitCode : {true, false}) {
        for (const CodecDescriptor* codec : codecs) {
            for (const Pattern& p : kPatterns) {
                std::string error;
                // Both forms are compiled now, the search form too.
                Pcre2::setJitEnabled(jitCode);
                const auto regex = DeluxeRegex::create(p.text, CrLfNewline | p.options, codec, &error);
                bool jit = false;
                const bool hasSearchForm = regex && regex->searchForm(&jit) != nullptr;
                Pcre2::setJitEnabled(true);
                ASSERT_TRUE(regex) << p.text << ": " << error;
                for (const int64_t size : windowSizes) {
                    WindowedText text{MemorySubject{kProse.data(), length}, size};
                    for (const unsigned contextOptions : {0u, static_cast<unsigned>(NotBeginOfLine)}) {
                        MatchContext context;
                        installWindowed(context, text);
                        context.options = contextOptions;
                        for (const int64_t end : ends) {
                            const std::vector<Found> every = everyStart(text, codec, regex, contextOptions, end);
                            for (int64_t start = 0; start <= end; ++start) {
                                for (const int64_t reach : {int64_t{0}, int64_t{1}, int64_t{9}, int64_t{40}, end}) {
                                    const int64_t range = std::min(end, start + reach);
                                    ASSERT_EQ(searched(context, regex, end, start, range), firstIn(every, start, range))
                                        << p.text << " (" << codec->name << ") in windows of " << size << ", options "
                                        << contextOptions << ", from " << start << " to " << range << ", end " << end
                                        << ", search form " << hasSearchForm << ", JIT " << jit;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(DocumentWindowedSearch, WalkThroughRealisticWindowsFindsEveryMatch)
{
    // Text of a realistic size in windows of a storage run's size, walked
    // from match to match as count-all does, and searched from the starts
    // around every window edge.
    std::string body;
    for (int i = 0; body.size() < 150000; ++i) {
        body += kProse;
        body += std::to_string(i * 7919) + " reading Watson's thing ";
    }
    // Past here the text is free of CR and of malformed UTF-8.
    std::string clean;
    while (clean.size() < 100000)
        clean += "Holmes said the singing thing was nothing; mail me@post.com 42\n";
    const std::string all = body + clean;
    const int64_t length = static_cast<int64_t>(all.size());
    const int64_t windowSize = 32768;
    WindowedText text{MemorySubject{all.data(), length}, windowSize};
    for (const Pattern& p : kPatterns) {
        std::string error;
        const auto regex = DeluxeRegex::create(p.text, CrLfNewline | p.options, &CodecUtf8, &error);
        ASSERT_TRUE(regex) << p.text << ": " << error;
        const std::vector<Found> every = everyStart(text, &CodecUtf8, regex, 0, length);
        MatchContext context;
        installWindowed(context, text);
        int64_t count = 0;
        for (int64_t at = 0; at <= length;) {
            const Found found = searched(context, regex, length, at, length);
            ASSERT_EQ(found, firstIn(every, at, length)) << p.text << " from " << at;
            if (found.start < 0)
                break;
            ++count;
            at = found.end > found.start ? found.end : found.start + 1;
        }
        EXPECT_TRUE(count > 0 || std::string(p.text) == "zzzq") << p.text;
        for (int64_t edge = windowSize; edge < length; edge += windowSize) {
            for (int64_t start = edge - 40; start <= edge + 8; ++start) {
                for (const int64_t reach : {int64_t{0}, int64_t{3}, int64_t{50}, int64_t{70000}}) {
                    const int64_t range = std::min(length, start + reach);
                    ASSERT_EQ(searched(context, regex, length, start, range), firstIn(every, start, range))
                        << p.text << " from " << start << " to " << range;
                }
            }
        }
    }
}

TEST(DocumentWindowedSearch, MatchLongerThanOneCallReadsIsFoundFromANarrowRange)
{
    // A search over a few starts of a long window reads only part of the
    // window; a match that runs on past that part is still found whole.
    const std::string text = std::string(1000, ' ') + "<" + std::string(100000, 'a') + "> tail <b";
    const int64_t length = static_cast<int64_t>(text.size());
    const char* patterns[] = {"<[a-z]*>", "<[a-z]*", "<[a-z]*(?=>)", "a+>|b$"};
    for (const char* pattern : patterns) {
        std::string error;
        const auto regex = DeluxeRegex::create(pattern, CrLfNewline, &CodecUtf8, &error);
        ASSERT_TRUE(regex) << pattern << ": " << error;
        for (const int64_t size : {length, int64_t{150000}, int64_t{101000}}) {
            WindowedText windowed{MemorySubject{text.data(), length}, size};
            LazyEveryStart every(windowed, regex, length);
            MatchContext context;
            installWindowed(context, windowed);
            for (const int64_t start : {int64_t{0}, int64_t{990}, int64_t{1000}, int64_t{1001}, int64_t{60000},
                                        length - 100005, length - 9, length - 1}) {
                for (const int64_t reach : {int64_t{0}, int64_t{20}, length}) {
                    const int64_t range = std::min(length, start + reach);
                    EXPECT_EQ(searched(context, regex, length, start, range), every.firstIn(start, range))
                        << pattern << " in windows of " << size << " from " << start << " to " << range;
                }
            }
        }
    }
}

TEST(DocumentWindowedSearch, PatternsWhoseStartsReadApartHaveNoSearchForm)
{
    struct Case {
        const char* pattern;
        bool searchForm;
    };
    const Case cases[] = {
        {"[a-z]+ing", true},
        {"(?<=n)g|^t", true},
        {"\\Gt", false},
        {"t\\Kh", false},
        {"a\\\\Kb", false}, // an escaped backslash: erring on the side of none costs only speed
    };
    for (const Case& c : cases) {
        std::string error;
        const auto regex = DeluxeRegex::create(c.pattern, CrLfNewline, &CodecUtf8, &error);
        ASSERT_TRUE(regex) << c.pattern << ": " << error;
        if (!regex->pcre)
            continue; // no PCRE2 form at all: the engine searches
        bool jit = false;
        EXPECT_EQ(regex->searchForm(&jit) != nullptr, c.searchForm) << c.pattern;
    }
}

} // namespace test_WindowedSearchTests
