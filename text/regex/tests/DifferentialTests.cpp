// Runs a corpus of patterns written in the syntax that the engine shares with
// PCRE2 through both, on random subjects, and compares every match: spans
// and groups.

#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/Pcre2JitContext.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/RegexMatcher.h"

// Must be defined before pcre2.h is included: it makes the plain pcre2_ names stand for the 8-bit
// library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test_DifferentialTests {

namespace {

// Offsets are in bytes with the end excluded. The groups start with group 1, and an unset group is
// -1,-1 on both sides. A matcher error is kept as a Match with the error code in start and end.
struct Match {
    int64_t start = -1;
    int64_t end = -1;
    std::vector<std::pair<int64_t, int64_t>> groups;
    bool operator==(const Match& o) const { return start == o.start && end == o.end && groups == o.groups; }
};

// Gives text such as "[0,2 (0,1) (-1,-1)]". The tests compare these strings, so a failed check
// prints both sides in readable form.
std::string show(const std::vector<Match>& ms)
{
    std::ostringstream out;
    for (const Match& m : ms) {
        out << "[" << m.start << "," << m.end;
        for (const auto& g : m.groups)
            out << " (" << g.first << "," << g.second << ")";
        out << "]";
    }
    return out.str();
}

// Replaces just CR and LF, which would break the failure message over several lines; the bytes of
// other characters pass through.
std::string escaped(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += static_cast<char>(c);
    }
    return out;
}

// Lets unique_ptr release a region through MatchRegion::free, the counterpart of the create calls
// in the tests.
struct RegionDeleter {
    void operator()(MatchRegion* r) const { MatchRegion::free(r); }
};

// Every match found by searching on after the previous one, as a caller does.
std::vector<Match> engineMatches(const std::shared_ptr<RegexEngine::re_pattern_buffer>& reg, const std::string& subject)
{
    std::vector<Match> out;
    MatchContext context;
    // The context is given a pointer to memory, which points into subject, so both have to live as
    // long as the searches.
    MemorySubject memory{subject.data(), static_cast<int64_t>(subject.size())};
    installMemorySubject(context, &memory);
    std::unique_ptr<MatchRegion, RegionDeleter> region(MatchRegion::create());
    const int64_t end = static_cast<int64_t>(subject.size());
    int64_t from = 0;
    // The end itself is still searched, since an empty match such as that of $ can lie there.
    while (from <= end) {
        const int64_t r = searchRegex(context, reg, end, from, end, region.get());
        if (r < 0) {
            // -1 means that nothing was found. Another negative result is an error and is
            // recorded, so that it shows up as a difference instead of looking like the end of the
            // matches.
            if (r != -1)
                out.push_back(Match{r, r, {}});
            break;
        }
        Match m{region->starts[0], region->ends[0], {}};
        for (int g = 1; g < region->count; ++g)
            m.groups.emplace_back(region->starts[g], region->ends[g]);
        out.push_back(m);
        // A match with text continues at its end, an empty one at least one byte later, or the
        // loop would find it forever. For an empty match before a two-byte é at 4, from becomes 5,
        // a continuation byte, and then 6. The index from - 1 below is valid because from is at
        // least 1 after an empty match.
        from = m.end > r ? m.end : r + 1;
        // Step over a whole UTF-8 character, or a CR LF pair, after an empty match.
        if (m.end <= r && from < end && subject[from - 1] == '\r' && subject[from] == '\n')
            ++from;
        while (m.end <= r && from < end && (static_cast<unsigned char>(subject[from]) & 0xC0) == 0x80)
            ++from;
    }
    return out;
}

// Follows the same steps as engineMatches, including those after an empty match. A change to one
// loop has to be made in the other, or differences in stepping would look like differences in
// matching.
std::vector<Match> pcreMatches(pcre2_code* code, const std::string& subject)
{
    std::vector<Match> out;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const size_t end = subject.size();
    size_t from = 0;
    while (from <= end) {
        // The whole subject is passed with a start offset, not a shortened subject, so
        // look-behinds, \b and ^ can see the text before from.
        const int rc = pcre2_match(code, s, end, from, 0, data, nullptr);
        if (rc < 0) {
            if (rc != PCRE2_ERROR_NOMATCH)
                out.push_back(Match{rc, rc, {}});
            break;
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
        // The number of groups is taken from the pattern, because rc is just one more than the
        // highest group that was set. For (a)|b on "b", rc is 1 while the pattern has one group,
        // which must still be listed as -1,-1.
        uint32_t captures = 0;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
        Match m{static_cast<int64_t>(ov[0]), static_cast<int64_t>(ov[1]), {}};
        for (uint32_t g = 1; g <= captures; ++g) {
            // The test against rc covers the groups after the last one set; PCRE2_UNSET marks
            // unset groups before it.
            if (static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET)
                m.groups.emplace_back(static_cast<int64_t>(ov[2 * g]), static_cast<int64_t>(ov[2 * g + 1]));
            else
                m.groups.emplace_back(-1, -1);
        }
        out.push_back(m);
        from = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
        if (ov[1] <= ov[0] && from < end && subject[from - 1] == '\r' && subject[from] == '\n')
            ++from;
        while (ov[1] <= ov[0] && from < end && (static_cast<unsigned char>(subject[from]) & 0xC0) == 0x80)
            ++from;
    }
    pcre2_match_data_free(data);
    return out;
}

// One set of patterns with a common alphabet. The two option fields must ask for the same
// behaviour in their own terms, such as IgnoreCase and PCRE2_CASELESS; otherwise the comparison
// means nothing.
struct Corpus {
    const char* name;
    unsigned engineOptions;
    uint32_t pcreOptions;
    const char* alphabet; // UTF-8 characters separated by spaces
    std::vector<const char*> patterns;
};

// The stream splits at white space, so line feed, space and carriage return have to be spelled NL,
// SP and CR. Other items are taken as they are, and one may be several bytes long. An item listed
// twice is drawn twice as often.
std::vector<std::string> splitAlphabet(const char* alphabet)
{
    std::vector<std::string> out;
    std::istringstream in(alphabet);
    std::string item;
    while (in >> item)
        out.push_back(item == "NL" ? "\n" : item == "SP" ? " " : item == "CR" ? "\r" : item);
    return out;
}

// PCRE2_UCP makes \w, \d and the POSIX classes follow Unicode properties, and PCRE2_MULTILINE lets
// ^ and $ hold at inner line ends. PCRE2_ALT_CIRCUMFLEX adds the place after a newline that ends
// the subject, which multiline mode alone leaves out.
const uint32_t basePcre = PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;

// The place in this list is the test parameter, and also part of the random seed. A corpus added
// here is run once the range at the test's instantiation is extended.
std::vector<Corpus> corpora()
{
    return {
        {"classes and repeats", 0, basePcre, "a b c x y z 0 1 9 _ - . SP NL é",
         {"a", "abc", "a.c", "[abc]+", "[^abc]", "[a-c]x*", "[a-z0-9_]+", "[^a-z\\n]+", "a*", "a+?b", "a?", "x{2}",
          "x{1,3}", "x{2,}", "(?:ab){2,3}?", "[.-]", "\\.", "a*+b", "[ab]++c", "(?:xy)*+", "a{2,}+", "c??b",
          "(ab|a)(bc|c)?", "(a|b|c)*?c", "(?:a|ab)*c", "x*?y*?z", "(a)|b", "(a*)+", "(a?)*", "(a|)*", "((a)|b)+",
          "((x)y?)*z", "(?:(a)|(b))+", "[[:alpha:]]+", "[[:digit:][:space:]]+", "[[:^alpha:]]", "[[:punct:]]",
          "[[:alnum:]]+", "a.*?c", ".+", ".*", "^.*$", "é+", "[é]", "[^é]+", "\\W+", "\\w+", "\\s+", "\\d+",
          "\\D", "\\S+"}},
        {"anchors and look-around", 0, basePcre, "a b c x NL SP 1",
         {"^a", "a$", "^$", "^", "$", "\\Aa", "c\\z", "c\\Z", "\\bab", "b\\b", "\\Bb", "x\\B", "a(?=b)", "a(?!b)",
          "(?<=a)b", "(?<!a)b", "(?<=ab|x)c", "(?<!^)a", "(?<=\\ba)b", "(?=a)\\w+", "(?!a)\\w", "^(?:a|b)+$",
          "(?<=a|bc)x", "b(?=c|$)", "(?<![ab])c", "\\G", "(?=(a+))a*b", "(?!(a)b)(a)", "^\\s*$", "(?m:a)"}},
        {"groups and back-references", 0, basePcre, "a b c a b NL",
         {"(a)\\1", "(a|b)\\1", "(a*)b\\1", "(a)(b)?\\2", "(?<x>a|b)\\k<x>", "(?<x>a)(?<y>b)?c", "(a)|(b)\\2",
          "(?<first>\\w)(?<second>\\w)\\k<second>\\k<first>", "((a)b)\\2", "(a)(?:b\\1)+", "(?:(a)|b)\\1",
          "(?<n>a)|(?<m>b)", "(a(b)?)+", "(?:(a)(b)?)+", "(a)\\1*", "(?<r>a)(?(<r>)b|c)", "(a)?(?(1)b|c)"}},
        {"case-insensitive", IgnoreCase, basePcre | PCRE2_CASELESS, "a A b B k K é É α Α Σ σ ς д Д NL SP",
         {"a", "ab", "AB+", "[a-b]+", "[^a]", "k", "é+", "[é]", "É", "α", "σ+", "[Σ]", "Д", "(a)\\1", "(?:ab)*",
          "\\w+", "[a-zé]+", "a(?=B)", "(?<=a)B"}},
        {"Unicode properties", 0, basePcre, "a Z 5 é α Ω д 中 ° SP NL _ -",
         {"\\p{L}+", "\\p{Lu}", "\\p{Ll}+", "\\p{Greek}+", "\\p{Cyrillic}", "\\p{Han}", "\\p{N}", "\\P{L}+",
          "\\p{^L}", "[\\p{Greek}\\p{Latin}]+", "\\p{Latin}+", "\\p{Common}+", "\\p{Sm}", "\\p{So}", "\\p{Pd}",
          "\\p{Nd}+", "[^\\p{L}\\s]+"}},
        {"CR LF line ends", CrLfNewline, basePcre, "a b CR NL SP",
         {"^a", "a$", "^$", ".", ".+", "a.b", "^.*$", "$", "^", "\\Z", "b\\Z", "a\\s*b"}},
    };
}

// Draws 0 to maxLength items, both ends included, so empty subjects occur. The length counts
// alphabet items, not bytes. The alphabet must not be empty, because its size less one would wrap
// around.
std::string randomSubject(std::mt19937& rng, const std::vector<std::string>& alphabet, int maxLength)
{
    std::uniform_int_distribution<int> lengthPick(0, maxLength);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string s;
    const int n = lengthPick(rng);
    for (int i = 0; i < n; ++i)
        s += alphabet[pick(rng)];
    return s;
}

// The parameter is an index into corpora().
class Differential : public ::testing::TestWithParam<int> {
};

TEST_P(Differential, EngineAgreesWithPcre2)
{
    const Corpus corpus = corpora()[static_cast<size_t>(GetParam())];
    const std::vector<std::string> alphabet = splitAlphabet(corpus.alphabet);
    // A fixed seed makes a failure repeatable, and a different one per corpus varies the subjects.
    // The generator runs on from pattern to pattern, so inserting a pattern changes the subjects
    // of those after it.
    std::mt19937 rng(20261213u + static_cast<unsigned>(GetParam()));
    int compared = 0;
    for (const char* pattern : corpus.patterns) {
        std::string error;
        auto reg = compileRegex(std::string(pattern), corpus.engineOptions, &CodecUtf8, &regexSyntax, &error);
        // ASSERT leaves the whole test, so a pattern that does not compile ends its corpus, while
        // a differing match below ends just its own pattern.
        ASSERT_TRUE(reg) << pattern << ": " << error;
        uint32_t options = corpus.pcreOptions;
        // Once a pattern has named groups, plain parentheses are made non-capturing on the PCRE2
        // side, so that the group lists of both sides have the same length.
        if (regexNameCount(reg.get()) > 0)
            options |= PCRE2_NO_AUTO_CAPTURE;
        if (corpus.engineOptions & CrLfNewline)
            options |= 0; // line ends set below
        int code = 0;
        PCRE2_SIZE offset = 0;
        pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
        // Accepts all Unicode line ends, with CR LF as one, and holds for every corpus, whatever
        // its engine options.
        pcre2_set_newline(cc, PCRE2_NEWLINE_ANY);
        pcre2_code* pcre = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options, &code,
                                         &offset, cc);
        // The compiled pattern does not need the context any more, so it can go before the result
        // is checked.
        pcre2_compile_context_free(cc);
        ASSERT_TRUE(pcre) << pattern;
        for (int i = 0; i < 60; ++i) {
            const std::string subject = randomSubject(rng, alphabet, 16);
            // Without CrLfNewline the engine counts CR and LF as two line ends; keep CR out.
            const auto e = engineMatches(reg, subject);
            const auto p = pcreMatches(pcre, subject);
            EXPECT_EQ(show(e), show(p)) << corpus.name << ": /" << pattern << "/ on \"" << escaped(subject) << "\"";
            // One difference per pattern is enough; without the break a single cause could fill
            // the log with up to 60 messages.
            if (show(e) != show(p))
                break;
            ++compared;
        }
        pcre2_code_free(pcre);
    }
    // Makes sure that the loops really compared something, since a run without comparisons would
    // otherwise pass.
    EXPECT_GT(compared, 0);
}

// The range excludes its end, giving 0 to 5 for the six corpora.
INSTANTIATE_TEST_SUITE_P(Corpora, Differential, ::testing::Range(0, 6));

// In UTF-8 the engine reads classes and properties as Unicode, PCRE2's form
// reads them by ASCII (under its own property names) and answers only on
// ASCII text: there every character must fall alike. The classes grammars
// use most must have that form, or lexing falls to the engine throughout.
TEST(Differential, UnicodeClassesReadAlikeOnAscii)
{
    // Holds every ASCII character except NUL once, in order, so the character with code c stands
    // at offset c - 1.
    std::string ascii;
    for (int c = 1; c < 128; ++c)
        ascii += static_cast<char>(c);
    // These patterns must have a PCRE2 form. The POSIX classes added to all below are compared
    // when they have one and skipped when they do not.
    const std::vector<std::string> needed = {"[_[:alpha:]]\\w*", "[[:alnum:]]+", "[[:upper:]\\d]", "[^\\w\\s]",
                                             "[\\d.]+", "\\p{upper}", "\\P{Upper}", "\\p{word}+", "[\\p{alnum}_]",
                                             "\\p{^alnum}", "[^\\p{lower}]", "\\p{space}", "\\p{digit}+", "\\p{alpha}",
                                             "\\h{4}", "\\H+", "[\\h_]+", "[^\\H.]", "\\\\u\\h{4}|\\\\x\\h\\h"};
    std::vector<std::string> all = needed;
    for (const char* name : {"alpha", "alnum", "ascii", "blank", "cntrl", "digit", "graph", "lower", "print", "punct",
                             "space", "upper", "word", "xdigit"}) {
        all.push_back(std::string("[[:") + name + ":]]");
        all.push_back(std::string("[[:^") + name + ":]]");
    }
    for (const std::string& pattern : all) {
        std::string error;
        const auto deluxe = DeluxeRegex::create(pattern, 0, &CodecUtf8, &error);
        ASSERT_TRUE(deluxe) << pattern << ": " << error;
        const bool isNeeded = std::find(needed.begin(), needed.end(), pattern) != needed.end();
        EXPECT_TRUE(!isNeeded || deluxe->pcre) << pattern << " has no PCRE2 form";
        if (!deluxe->pcre)
            continue;
        EXPECT_TRUE(deluxe->needsAsciiWindow) << pattern;
        const auto reg = compileRegex(pattern, 0, &CodecUtf8, &regexSyntax, &error);
        ASSERT_TRUE(reg) << pattern;
        // The PCRE2 form is anchored: the match found from each start.
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(deluxe->pcre, nullptr);
        // The results are listed as offset and length: a class of digits gives "47+1 " for the
        // character 0, whose code is 48.
        std::string engineFound;
        std::string pcreFound;
        for (size_t at = 0; at < ascii.size(); ++at) {
            // The engine gets the rest of the text as a subject of its own, and a match counts
            // when it starts at 0. PCRE2 gets the full text with an offset. The two agree because
            // none of these patterns looks at what comes before.
            const std::string rest = ascii.substr(at);
            const auto& engine = engineMatches(reg, rest);
            if (!engine.empty() && engine.front().start == 0)
                engineFound += std::to_string(at) + "+" + std::to_string(engine.front().end) + " ";
            // The match data was sized from the pattern, so a match returns at least 1; a negative
            // result counts as none.
            if (pcre2_match(deluxe->pcre, reinterpret_cast<PCRE2_SPTR>(ascii.data()), ascii.size(), at, 0, data,
                            nullptr) > 0)
                pcreFound += std::to_string(at) + "+"
                             + std::to_string(pcre2_get_ovector_pointer(data)[1] - at) + " ";
        }
        pcre2_match_data_free(data);
        EXPECT_EQ(engineFound, pcreFound) << pattern;
    }
}

// Calls of a group have PCRE2's form, which finds the same matches. Where a
// call sets a group that the enclosing match does not set again (a call from
// outside the group, a group inside the called one), PCRE2 restores the
// group when the call returns and the engine keeps it: the engine then reads
// the groups of each match. A back-reference to a group that a call sets, and
// a call of the whole pattern, which would reach PCRE2's own anchor, keep the
// pattern the engine's alone.
TEST(Differential, CallsReadAlike)
{
    // hasForm says whether the pattern gets a PCRE2 form, and groupsApart whether its groups are
    // then read by the engine. The two combinations decide below who is expected to give the final
    // answer.
    struct Case {
        const char* pattern;
        bool hasForm;
        bool groupsApart;
    };
    // The rows cover calls by number, by name and by relative position. In the row with ten
    // single-letter groups, \10 must be read as group ten, not as group one and a 0, and the call
    // goes to group eleven. The subject ends with text for it: abcdefghij-j<<a>b>.
    const Case cases[] = {
        {"(<(?:[^<>]|\\g<1>)*>)", true, false},
        {"(?<t><(?:[^<>]|\\g<t>)*>)", true, false},
        {"(\\[(?:[^\\[\\]]|\\g<-1>)*+\\])\\s*", true, false},
        {"(<(?:[^<>]|\\g<1>)*>)?-(<(?:[^<>]|\\g<1>)*>)", true, true},
        {"((a)|<\\g<1>>)", true, true},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)-\\10(<(?:[^<>]|\\g<11>)*>)", true, false},
        {"(?<x><)\\k<x>?(a|\\g<x>)", false, false},
        {"<\\g<0>?>", false, false},
    };
    const std::string subject = "x<a<b>c>-<<d>> <a> <<a>> [a[b[]]c] - [[x] <<>-<<>>> <a abcdefghij-j<<a>b>";
    const int64_t end = static_cast<int64_t>(subject.size());
    for (const Case& c : cases) {
        std::string error;
        const auto deluxe = DeluxeRegex::create(c.pattern, 0, &CodecUtf8, &error);
        ASSERT_TRUE(deluxe) << c.pattern << ": " << error;
        EXPECT_EQ(deluxe->pcre != nullptr, c.hasForm) << c.pattern;
        EXPECT_EQ(deluxe->groupsApart, c.groupsApart) << c.pattern;
        const auto reg = compileRegex(std::string(c.pattern), 0, &CodecUtf8, &regexSyntax, &error);
        ASSERT_TRUE(reg) << c.pattern;
        MemorySubject memory{subject.data(), end};
        // The two sides have separate contexts and regions, so neither can read results left by
        // the other. The engine takes its region as an argument, the deluxe matcher through the
        // context.
        MatchContext engineContext;
        installMemorySubject(engineContext, &memory);
        std::unique_ptr<MatchRegion, RegionDeleter> region(MatchRegion::create());
        MatchContext context;
        installMemorySubject(context, &memory);
        std::unique_ptr<MatchRegion, RegionDeleter> deluxeRegion(MatchRegion::create());
        context.region = deluxeRegion.get();
        std::vector<Match> engine;
        std::vector<Match> deluxeFound;
        int pcreAnswers = 0;
        for (int64_t at = 0; at <= end; ++at) {
            // With at as both bounds the search can start at this one place. Trying all offsets
            // also finds matches that overlap or lie inside longer ones, which searching on after
            // a match would skip.
            if (searchRegex(engineContext, reg, end, at, at, region.get()) == at) {
                Match m{at, region->ends[0], {}};
                for (int g = 1; g < region->count; ++g)
                    m.groups.emplace_back(region->starts[g], region->ends[g]);
                engine.push_back(m);
            }
            const int64_t length = matchDeluxeRegexAt(context, deluxe, at, end);
            if (length < 0)
                continue;
            // Result kind 1 stands for an answer given by PCRE2.
            pcreAnswers += context.resultKind == 1;
            Match m{at, at + length, {}};
            for (int g = 1; g <= deluxe->captureCount(); ++g)
                m.groups.emplace_back(regexGroupStart(context, g), regexGroupEnd(context, g));
            deluxeFound.push_back(m);
        }
        // Two empty lists would be equal as well, so the engine must have found something for the
        // comparison to count.
        EXPECT_FALSE(engine.empty()) << c.pattern;
        EXPECT_EQ(show(engine), show(deluxeFound)) << c.pattern;
        // A pattern whose groups are read apart has a form but ends with the engine's result, so
        // no answer of kind 1 may appear for it. The same goes for a pattern without a form.
        EXPECT_EQ(pcreAnswers > 0, c.hasForm && !c.groupsApart) << c.pattern;
    }
}

// The engine's "\G" holds only where the last match ended and its "\A"
// only at the text's start; PCRE2 reads them at its start offset and at
// the window's start. Off their places PCRE2 still answers, through the form
// in which they never hold, as the engine does.
TEST(Differential, StartAnchorsOffTheirPlaces)
{
    // Between them the patterns use \G and \A at the front, in a look-behind and in later
    // alternatives. In the last one, the G inside the brackets is an ordinary character, and the
    // \G after it is the anchor.
    const char* const patterns[] = {"(?:\\G|(?<=;))\\s*(x+)", "(?:\\A|\\s)(x+)", "(?<=\\G.)x", "[\\]G]\\Gx|\\Ax"};
    const std::string subject = "x; xx xxx;x  x]x";
    const int64_t end = static_cast<int64_t>(subject.size());
    for (const char* pattern : patterns) {
        std::string error;
        const auto deluxe = DeluxeRegex::create(pattern, 0, &CodecUtf8, &error);
        ASSERT_TRUE(deluxe && deluxe->pcre) << pattern << ": " << error;
        EXPECT_TRUE(deluxe->hasOffForm()) << pattern;
        const auto reg = compileRegex(std::string(pattern), 0, &CodecUtf8, &regexSyntax, &error);
        ASSERT_TRUE(reg) << pattern;
        MemorySubject memory{subject.data(), end};
        std::unique_ptr<MatchRegion, RegionDeleter> engineRegion(MatchRegion::create());
        std::unique_ptr<MatchRegion, RegionDeleter> deluxeRegion(MatchRegion::create());
        int offAnswers = 0;
        // With a read start of 3, the window begins after the text does. \A must fail there,
        // though PCRE2 on its own would accept it at the beginning of the window.
        for (const int64_t readStart : {int64_t(0), int64_t(3)}) {
            MatchContext engineContext;
            installMemorySubject(engineContext, &memory);
            engineContext.setReadStart(readStart);
            MatchContext context;
            installMemorySubject(context, &memory);
            context.setReadStart(readStart);
            context.region = deluxeRegion.get();
            // \G is tried at the first offset read and in the middle of the text. With 5 as the
            // last match end, the first pattern matches at 5 through \G: a space and three x,
            // recorded as "5+4".
            for (const int64_t gpos : {readStart, int64_t(5)}) {
                std::string engineFound;
                std::string deluxeFound;
                for (int64_t at = readStart; at <= end; ++at) {
                    const int64_t e = matchRegexAt(&engineContext, reg.get(), end, gpos, at, engineRegion.get(), 0);
                    if (e >= 0)
                        engineFound += std::to_string(at) + "+" + std::to_string(e) + " ";
                    const int64_t d = matchDeluxeRegex(context, deluxe, gpos, at, end);
                    if (d >= 0)
                        deluxeFound += std::to_string(at) + "+" + std::to_string(d) + " ";
                    // These tell whether the attempt was made off the place of an anchor: \G away
                    // from gpos, or \A at a window start that is not the text start. Answers other
                    // than kind 2 count then, including those that found no match.
                    const bool gOff = (deluxe->flags & DeluxeRegex::HasGAnchor) && at != gpos;
                    const bool aOff = (deluxe->flags & DeluxeRegex::HasTextStartAnchor) && at == readStart && at > 0;
                    offAnswers += context.resultKind != 2 && (gOff || aOff);
                }
                EXPECT_EQ(engineFound, deluxeFound) << pattern << " from " << readStart << ", last match end " << gpos;
            }
        }
        // Shows that such attempts really occurred and were answered as intended; equal matches
        // alone would not prove it.
        EXPECT_GT(offAnswers, 0) << pattern;
    }
}

// A grammar's patterns are all compiled when a file of its language opens,
// before its first colours, and most are never tried, or never off their
// anchors' places: the JIT code and the form without anchors wait for the
// first attempt that needs them, which threads that share the pattern may
// make at once.
TEST(Differential, FormsWaitForTheAttemptsThatNeedThem)
{
    const char* const pattern = "(?:\\G|(?<=;))\\s*(x+)";
    const std::string subject = "xx; x  xxx;x ;xx";
    const int64_t end = static_cast<int64_t>(subject.size());
    MemorySubject memory{subject.data(), end};
    std::string error;
    const auto deluxe = DeluxeRegex::create(pattern, 0, &CodecUsAscii, &error);
    ASSERT_TRUE(deluxe && deluxe->pcre && deluxe->hasOffForm()) << error;
    // These checks have to stand before the first attempt, because matching is what builds the
    // forms.
    EXPECT_FALSE(deluxe->anchoredFormBuilt());
    EXPECT_FALSE(deluxe->offFormBuilt());
    EXPECT_FALSE(Pcre2::hasJitCode(deluxe->pcre));
    MatchContext context;
    installMemorySubject(context, &memory);
    // "\G" holds where the last match ended: the anchored form answers.
    EXPECT_EQ(matchDeluxeRegex(context, deluxe, 0, 0, end), 2);
    EXPECT_EQ(context.resultKind, 1);
    EXPECT_TRUE(deluxe->anchoredFormBuilt());
    // Compared with jitEnabled() rather than with true, so that the test also holds where JIT is
    // switched off.
    EXPECT_EQ(Pcre2::hasJitCode(deluxe->pcre), Pcre2::jitEnabled());
    EXPECT_FALSE(deluxe->offFormBuilt());
    // Past the look-behind's reach of it, "\G" holds nowhere: the other form.
    EXPECT_EQ(matchDeluxeRegex(context, deluxe, 0, 3, end), 2);
    EXPECT_EQ(context.resultKind, 1);
    EXPECT_TRUE(deluxe->offFormBuilt());

    // A new regex is needed because the first has both forms built already; here the threads meet
    // a pattern that still has to build them.
    const auto shared = DeluxeRegex::create(pattern, 0, &CodecUsAscii, &error);
    ASSERT_TRUE(shared);
    // Each call has its own context, so the threads share just the regex and the subject, which
    // they read. The offsets from 0 on need the anchored form first and the other one later. A
    // failed attempt adds its negative result to the string, so failures are compared too.
    const auto matches = [&](const std::shared_ptr<DeluxeRegex>& regex) {
        MatchContext own;
        installMemorySubject(own, &memory);
        std::string found;
        for (int64_t at = 0; at <= end; ++at)
            found += std::to_string(matchDeluxeRegex(own, regex, 0, at, end)) + " ";
        return found;
    };
    const std::string expected = matches(deluxe);
    // Sized before any thread starts: each thread keeps a reference to its own element, which a
    // growing vector would invalidate.
    std::vector<std::string> found(4);
    std::vector<std::thread> threads;
    for (std::string& each : found)
        threads.emplace_back([&each, &matches, &shared] { each = matches(shared); });
    // All threads must have ended before found is read, and before the locals they refer to go out
    // of scope.
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& each : found)
        EXPECT_EQ(each, expected);
}

} // namespace

} // namespace test_DifferentialTests
