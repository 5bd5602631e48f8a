/*
 * Checks how a search request and its replacement text become the forms a scan works with. A
 * literal becomes bytes with a shift table and an alignment mask, or is marked unusable when bytes
 * can't express its case forms. A request hands out its literal and compiled forms per codec, and
 * concurrent callers share one compiled form. A replacement is parsed once, then expanded through
 * two callbacks, one giving a group's range and the other the text of that range.
 */
#include "editor/TextEncodings.h"
#include "editor/grep/AsisPattern.h"
#include "editor/grep/Grep.h"
#include "editor/grep/GrepReplacement.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"

#include <gtest/gtest.h>

#include <QTextCodec>

#include <atomic>
#include <thread>
#include <vector>

namespace test_GrepRequestTest {

// A shift is the pattern's length minus the index of the byte's last occurrence: in "abc", 'a' at
// index 0 gives 3 and 'c' at index 2 gives 1. With case ignored, both forms of a letter must hold
// the same shift, or a jump could pass over a match.
TEST(AsisPattern, ShiftTablesAndCodeUnitGrid)
{
    const auto abc = AsisPattern::create(QStringLiteral("abc"), Encoding::utf8Codec(), false);
    ASSERT_TRUE(abc && abc->usable);
    EXPECT_EQ(abc->length, 3);
    for (const char c : {'a', 'A'})
        EXPECT_EQ(abc->shift[static_cast<uint8_t>(c)], 3);
    for (const char c : {'b', 'B'})
        EXPECT_EQ(abc->shift[static_cast<uint8_t>(c)], 2);
    for (const char c : {'c', 'C'})
        EXPECT_EQ(abc->shift[static_cast<uint8_t>(c)], 1);
    // A byte the pattern lacks gives length + 1, here 4, which moves the pattern wholly past that
    // byte.
    EXPECT_EQ(abc->shift[static_cast<uint8_t>('x')], 4);

    // The last occurrence counts: 'a' at index 1 of 2 gives 1, while the first would give 2 and
    // jump over a possible match.
    EXPECT_EQ(AsisPattern::create(QStringLiteral("aa"), Encoding::utf8Codec(), true)->shift['a'], 1);
    // The mask is the code unit's size less one, so a position fits the grid when position & mask
    // is 0: 1 for two-byte units, 3 for four-byte units, 0 for single bytes.
    EXPECT_EQ(AsisPattern::create(QStringLiteral("a"), Encoding::utf16LECodec(), true)->alignMask, 1);
    EXPECT_EQ(AsisPattern::create(QStringLiteral("a"), Encoding::utf32BECodec(), true)->alignMask, 3);
    EXPECT_EQ(AsisPattern::create(QStringLiteral("a"), Encoding::latin1Codec(), true)->alignMask, 0);
    EXPECT_EQ(AsisPattern::create(QString(), Encoding::utf8Codec(), true), nullptr);
    // The euro sign has no Latin-1 form.
    EXPECT_EQ(AsisPattern::create(QStringLiteral("\u20AC"), Encoding::latin1Codec(), true), nullptr);
}

TEST(AsisPattern, CaseFormsThatBytesCannotTellApartNeedTheEngine)
{
    // Unlike an empty or unencodable text, these still give an object, with usable set to false,
    // so callers have to check both the pointer and the flag.
    struct Case {
        QString text;
        bool usable;
    } cases[] = {
        {QStringLiteral("stra\u00DFe"), false}, // sharp s upper-cases to "SS"
        {QStringLiteral("\u00E9t\u00E9"), true},  // C3 A9 / C3 89: one byte apart
        {QStringLiteral("\u01C5"), false},        // a title-case letter is neither form
        {QStringLiteral("\u0131"), false},        // dotless i upper-cases to one byte
    };
    for (const Case& c : cases) {
        const auto asis = AsisPattern::create(c.text, Encoding::utf8Codec(), false);
        ASSERT_TRUE(asis);
        EXPECT_EQ(asis->usable, c.usable) << c.text.toStdString();
    }
}

TEST(Grep, EmptyOrUncompilablePatternsGiveNoForms)
{
    Grep request;
    EXPECT_EQ(request.asisPatternFor(Encoding::utf8Codec()), nullptr);
    EXPECT_EQ(request.compiledPatternFor(Encoding::utf8Codec(), nullptr), nullptr);
    EXPECT_TRUE(request.needsRegexEngineFor(Encoding::utf8Codec()));

    // The request is used again for another pattern, so what was set or built for the previous one
    // is cleared first.
    request.clear();
    request.pattern = QStringLiteral("(unclosed");
    request.options = SearchRequest::RegularExpression;
    EXPECT_EQ(request.compiledPatternFor(Encoding::utf8Codec(), nullptr), nullptr);
    EXPECT_FALSE(request.errorText().isEmpty());
    EXPECT_EQ(request.minimumLength(), 0);

    request.clear();
    request.pattern = QStringLiteral("a+b");
    request.options = SearchRequest::RegularExpression;
    // At least one "a" and the "b" make 2; read as plain text below, "a+b" has 3 characters. No
    // clear() stands between the two, so the length has to follow the options as they are now.
    EXPECT_EQ(request.minimumLength(), 2);
    request.options = 0;
    EXPECT_EQ(request.minimumLength(), 3);
}

// Many scanner threads ask for the same forms at once: each is built once
// and every thread gets that one.
TEST(Grep, FormsAreBuiltOnceWhateverTheNumberOfThreads)
{
    Grep request;
    request.pattern = QStringLiteral("needle");
    request.options = SearchRequest::WholeWord;
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    // The vector has its full size before the first thread starts and each thread writes its own
    // element, so the writes need no lock.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = request.compiledPatternFor(Encoding::utf8Codec(), nullptr).get(); });
    for (std::thread& t : threads)
        t.join();
    // Without this check, eight null results would compare equal and pass.
    ASSERT_NE(seen[0], nullptr);
    for (const void* form : seen)
        EXPECT_EQ(form, seen[0]);
}

// The replacement as one match would see it: group 1 is "G1", group 12
// "G12", the named group "word" is group 1.
QByteArray expanded(const QString& text, bool regexMode, QTextCodec* codec = Encoding::utf8Codec())
{
    // The regex is compiled so that the parser can look up "word" in its engine; no text is
    // matched with it.
    std::string error;
    QByteArray pattern = "(?<word>a)";
    const auto regex = DeluxeRegex::create(pattern.toStdString(), 0x8100, &CodecUtf8, &error);
    const auto replacement = GrepReplacement::parse(text, regexMode, codec, regex ? regex->engine : nullptr);
    return replacement->expand(
        [](int group, int64_t* start, int64_t* end) {
            *start = group;
            *end = group + 1;
            // The group's number serves as its start offset, which lets the second callback name
            // the group: 12 becomes start 12 and then "G12". Any group but 0, 1 and 12 counts as
            // unmatched, so "$3" expands to nothing.
            return group == 1 || group == 12 || group == 0;
        },
        [](int64_t start, int64_t) { return "G" + QByteArray::number(static_cast<qlonglong>(start)); });
}

// An unknown name in braces expands to nothing, whereas braces around something that is no name,
// such as "a b", stay as typed. An escaped backslash is used up as a pair, so the "1" after it is
// no group reference.
TEST(GrepReplacement, EscapesAndGroupReferences)
{
    struct Case {
        QString text;
        bool regexMode;
        QByteArray expected;
    } cases[] = {
        {QStringLiteral("a\\tb"), true, QByteArray("a\tb")},
        {QStringLiteral("a\\tb"), false, QByteArray("a\\tb")},
        {QStringLiteral("\\\\1"), true, QByteArray("\\1")},
        {QStringLiteral("$1|\\1"), true, QByteArray("G1|G1")},
        {QStringLiteral("${ 12 }"), true, QByteArray("G12")},
        {QStringLiteral("$$"), true, QByteArray("$$")},
        {QStringLiteral("\\$1"), true, QByteArray("$1")},
        {QStringLiteral("[${word}]"), true, QByteArray("[G1]")},
        {QStringLiteral("[${nothere}]"), true, QByteArray("[]")},
        {QStringLiteral("${a b}"), true, QByteArray("${a b}")},
        {QStringLiteral("$n\\e"), true, QByteArray("\n\x1B")},
        {QStringLiteral("\\u20AC"), true, QByteArray("\xE2\x82\xAC")},
        {QStringLiteral("\\uD83D\\uDE00"), true, QByteArray("\xF0\x9F\x98\x80")},
        {QStringLiteral("\\uD83Dx"), true, QByteArray("\\uD83Dx")}, // a lone surrogate is no escape
        {QStringLiteral("\\x41\\x4"), true, QByteArray("A\\x4")},
        {QStringLiteral("$3"), true, QByteArray()},                 // a group the match lacks
    };
    for (const Case& c : cases)
        EXPECT_EQ(expanded(c.text, c.regexMode), c.expected) << c.text.toStdString();
}

TEST(GrepReplacement, WideEncodingsAreExpandedInUtf8AndWrittenBack)
{
    // U+20AC becomes AC 20, and the callback's "G1" becomes 47 00 31 00. The size 6 is passed
    // because the text holds zero bytes, and the literal is split so that "\0" and "1" don't merge
    // into one octal escape.
    const QByteArray utf16 = expanded(QStringLiteral("\\u20AC$1"), true, Encoding::utf16LECodec());
    EXPECT_EQ(utf16, QByteArray("\xAC\x20G\0" "1\0", 6));
}

} // namespace test_GrepRequestTest
