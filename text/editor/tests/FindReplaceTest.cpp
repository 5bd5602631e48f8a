// Find and replace in a view: counts and replacements against rg, pcre2grep
// and sed on a generated text; the in-selection scope over several ranges;
// find next with wrap-around and incremental starts; one undo step for
// replace all; the time and step budget; default search text and indexOf.
#include "text/editor/tests/PeerProcess.h"
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/editor/SearchRequest.h"
#include "text/editor/Selection.h"
#include "text/regex/RegexRecord.h"
#include "text/storage/UndoHistory.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <vector>

#include <random>
#include <string>

namespace test_FindReplaceTest {

namespace {

// Words that make whole-word, case and substring matches differ, digit runs
// for the regular expressions, and key=value pairs for group references.
std::string generatedText(int64_t bytes, uint32_t seed)
{
    static const char* const words[] = {"foo",  "Foo",   "FOO",    "foobar", "barfoo", "foo_1", "x12x", "baz",
                                        "qux",  "fOo.",  "(foo)",  "key=42", "ab=7",   "9",     "zz-foo", "Qux,"};
    std::mt19937 random(seed);
    std::string text;
    text.reserve(static_cast<size_t>(bytes) + 128);
    int column = 0;
    while (static_cast<int64_t>(text.size()) < bytes) {
        const char* word = words[random() % (sizeof words / sizeof *words)];
        text += word;
        column += static_cast<int>(std::strlen(word)) + 1;
        if (column > 60 || random() % 17 == 0) {
            text += '\n';
            column = 0;
        } else {
            text += ' ';
        }
    }
    text += '\n';
    return text;
}

struct FindFixture : ::testing::Test {
    void load(const std::string& text)
    {
        editor.loadText(text);
        doc().setSavePoint();
        editor.events.clear();
    }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, doc().length()); }
    void select(int64_t anchor, int64_t caret) { editor.setSelection(SelectionPosition(anchor), SelectionPosition(caret), 1); }
    SelectionRange main() { return editor.selection().mainRange(); }
    std::string lastActionName()
    {
        UndoHistory* history = doc().undoHistory();
        return UndoHistory::nameOf(static_cast<int>(history->entry(history->entryCount() - 1).nameId())).toStdString();
    }
    int64_t next(SearchRequest& request, uint8_t kind = SearchRequest::FindNext)
    {
        request.kind = kind;
        return editor.runSearchNext(request);
    }

    TestEditor editor;
};

int64_t lineCount(const QByteArray& output)
{
    return output.count('\n');
}

TEST_F(FindFixture, CountsEqualThePeersOnAGeneratedText)
{
    const std::string corpus = generatedText(2 << 20, 7);
    load(corpus);
    const QByteArray input = QByteArray::fromStdString(corpus);
    struct Case {
        const char* pattern;
        int32_t options;
        const char* peer;
        QStringList arguments;
    } cases[] = {
        {"foo", SearchRequest::WholeWord, "rg", {"-o", "-i", "-w", "-F", "foo"}},
        {"foo", SearchRequest::CaseSensitive, "rg", {"-o", "-s", "-F", "foo"}},
        {"foo", 0, "rg", {"-o", "-i", "-F", "foo"}},
        {"Qux,", SearchRequest::CaseSensitive | SearchRequest::WholeWord, "rg", {"-o", "-s", "-w", "-F", "Qux,"}},
        {"[0-9]+x?", SearchRequest::RegularExpression | SearchRequest::CaseSensitive, "pcre2grep", {"-o", "[0-9]+x?"}},
        {"\\bfoo\\w*", SearchRequest::RegularExpression | SearchRequest::CaseSensitive, "pcre2grep",
         {"-o", "\\bfoo\\w*"}},
        {"([a-z]+)=([0-9]+)", SearchRequest::RegularExpression, "pcre2grep", {"-o", "-i", "([a-z]+)=([0-9]+)"}},
    };
    for (const Case& c : cases) {
        QByteArray output;
        QString error;
        ASSERT_TRUE(PeerProcess::run(QString::fromLatin1(c.peer), c.arguments, input, &output, &error))
            << error.toStdString();
        SearchRequest request(QString::fromLatin1(c.pattern), c.options, SearchRequest::PreviewAll);
        EXPECT_EQ(editor.runSearchAll(request), lineCount(output)) << c.pattern;
        EXPECT_EQ(request.count, lineCount(output)) << c.pattern;
        EXPECT_TRUE(request.message.isEmpty()) << request.message.toStdString();
    }
}

TEST_F(FindFixture, EveryCaseBlindModeFoldsCaseAlike)
{
    // Full case folding, the regex engine's: sharp s is "ss", long s is "s",
    // the Kelvin sign "k", a ligature its letters. The plain search of an
    // ASCII text, which compares bytes, must find what the others find.
    const std::string line = "stra\xC3\x9F" "e Stra\xC3\x9F" "e STRASSE strasse Strasse stra\xC3\x9F" "enbahn "
                             "strassen STRA\xE1\xBA\x9E" "E \xC5\xBFtrasse \xC3\xA9t\xC3\xA9 \xC3\x89T\xC3\x89 "
                             "\xEF\xAC\x81le file \xE2\x84\xAA" "elvin kelvin\n";
    std::string corpus;
    for (int i = 0; i < 50; ++i)
        corpus += line + "plain ASCII filler without the words\n";
    load(corpus);
    struct Case {
        const char* pattern;
        int perLine;
        int wholeWordsPerLine;
        int64_t first;
    };
    const Case cases[] = {
        {"strasse", 9, 7, 0},
        {"STRASSE", 9, 7, 0},
        {"stra\xC3\x9F" "e", 9, 7, 0},
        {"\xC3\xA9t\xC3\xA9", 2, 2, 80},
        {"file", 2, 2, 92},
        {"kelvin", 2, 2, 103},
    };
    for (const Case& c : cases) {
        for (const bool word : {false, true}) {
            const int32_t wordOption = word ? SearchRequest::WholeWord : 0;
            for (const int32_t mode : {0, static_cast<int32_t>(SearchRequest::RegularExpression)}) {
                SearchRequest request(QString::fromUtf8(c.pattern), mode | wordOption, SearchRequest::PreviewAll);
                EXPECT_EQ(editor.runSearchAll(request), 50 * (word ? c.wholeWordsPerLine : c.perLine))
                    << c.pattern << (word ? " whole word" : "") << (mode ? " regex" : " plain");
            }
        }
        // Find next takes the same path as a count: the ligature and the
        // Kelvin sign come first.
        select(0, 0);
        SearchRequest request(QString::fromUtf8(c.pattern), 0);
        EXPECT_EQ(next(request), c.first) << c.pattern;
    }
}

TEST_F(FindFixture, ReplaceAllEqualsSedAndOneUndoRestoresEveryByte)
{
    const std::string corpus = generatedText(1 << 20, 11);
    const QByteArray input = QByteArray::fromStdString(corpus);
    struct Case {
        const char* pattern;
        const char* replacement;
        int32_t options;
        const char* script;
    } cases[] = {
        {"foo", "BAR", SearchRequest::CaseSensitive, "s/foo/BAR/g"},
        {"foo", "", SearchRequest::CaseSensitive, "s/foo//g"},
        {"([a-z]+)=([0-9]+)", "\\2:\\1$0", SearchRequest::RegularExpression | SearchRequest::CaseSensitive,
         "s/([a-z]+)=([0-9]+)/\\2:\\1\\0/g"},
        {"x12x", "y\\ty", SearchRequest::RegularExpression | SearchRequest::CaseSensitive, "s/x12x/y\\ty/g"},
    };
    for (const Case& c : cases) {
        load(corpus);
        QByteArray expected;
        QString error;
        ASSERT_TRUE(PeerProcess::run(QStringLiteral("sed"), {QStringLiteral("-E"), QString::fromLatin1(c.script)}, input,
                                     &expected, &error))
            << error.toStdString();
        SearchRequest request(QString::fromLatin1(c.pattern), c.options, SearchRequest::ReplaceAll);
        request.replacement = QString::fromLatin1(c.replacement);
        EXPECT_GT(editor.runSearchAll(request), 0) << c.pattern;
        EXPECT_EQ(text(), expected.toStdString()) << c.pattern;
        EXPECT_EQ(lastActionName(), "Replace All");
        editor.undo();
        EXPECT_EQ(text(), corpus) << c.pattern;
    }
}

TEST_F(FindFixture, ScopeOfSeveralRangesHoldsForFindNextAndReplace)
{
    //               0         1         2         3         4
    //               0123456789012345678901234567890123456789012345
    load(std::string("ab ab ab | ab ab | ab ab ab | ab\n"));
    // Two scope ranges: [0, 8] and [19, 27]; the main range is the second,
    // so the first search wraps around to the first range.
    select(0, 8);
    editor.addSelection(SelectionRange(19, 27, 1));
    SearchRequest request(QStringLiteral("ab"), SearchRequest::InSelection | SearchRequest::CaseSensitive |
                                                    SearchRequest::WrapAround);
    EXPECT_EQ(next(request), 0);
    ASSERT_EQ(editor.searchScope().size(), 2u);
    std::vector<int64_t> visited;
    for (int i = 0; i < 6; ++i)
        visited.push_back(next(request));
    EXPECT_EQ(visited, (std::vector<int64_t>{3, 6, 19, 22, 25, 0}));
    EXPECT_EQ(editor.searchScope().size(), 2u);

    // Replace walks the same ranges: every match inside them, none outside.
    select(0, 0);
    request.replacement = QStringLiteral("XYZ");
    next(request);
    for (int i = 0; i < 6; ++i)
        next(request, SearchRequest::Replace);
    EXPECT_EQ(text(), "XYZ XYZ XYZ | ab ab | XYZ XYZ XYZ | ab\n");
    EXPECT_EQ(editor.searchScope().size(), 2u);

    // The user selecting elsewhere ends the scope.
    select(14, 16);
    EXPECT_TRUE(editor.searchScope().empty());
}

TEST_F(FindFixture, ReplaceAllInTwoRangesIsOneUndoStep)
{
    const std::string original = "aa aa | aa aa | aa aa\n";
    load(original);
    select(0, 5);
    editor.addSelection(SelectionRange(16, 21, 1));
    SearchRequest request(QStringLiteral("aa"), SearchRequest::InSelection | SearchRequest::CaseSensitive,
                          SearchRequest::ReplaceAll);
    request.replacement = QStringLiteral("b");
    EXPECT_EQ(editor.runSearchAll(request), 4);
    EXPECT_EQ(text(), "b b | aa aa | b b\n");
    EXPECT_EQ(lastActionName(), "Replace All");
    editor.undo();
    EXPECT_EQ(text(), original);
}

TEST_F(FindFixture, FindNextSkipsTheCurrentWordWrapsAndStartsIncrementalSearchesWhereTheyBegan)
{
    load("one two one two one\n");
    SearchRequest request(QStringLiteral("one"), SearchRequest::CaseSensitive);
    // The caret inside the first "one": the search continues after it.
    select(1, 1);
    EXPECT_EQ(next(request), 8);
    EXPECT_EQ(next(request), 16);
    // At the last match: no wrap answers -1 and keeps the selection.
    EXPECT_EQ(next(request), -1);
    EXPECT_EQ(main().startPosition(), 16);
    request.options |= SearchRequest::WrapAround;
    EXPECT_EQ(next(request), 0);
    EXPECT_TRUE(request.status & SearchRequest::Wrapped);
    // Backwards from the first match wraps to the last.
    EXPECT_EQ(next(request, SearchRequest::FindPrevious), 16);

    // Incremental: each step starts where the search began, so the word at the
    // caret is found itself, and a longer text still starts from there.
    select(8, 8);
    SearchRequest incremental(QStringLiteral("o"), SearchRequest::CaseSensitive | SearchRequest::Incremental);
    EXPECT_EQ(next(incremental), 8);
    incremental.pattern = QStringLiteral("one");
    EXPECT_EQ(next(incremental), 8);
    EXPECT_EQ(main().endPosition(), 11);
    editor.resetIncrementalSearch();
    EXPECT_EQ(main().startPosition(), 8);
    EXPECT_EQ(main().endPosition(), 8);
}

TEST_F(FindFixture, FindPreviousSeesTheTextAfterTheCaret)
{
    // The caret inside "foobar": the "foo" before it is no whole word, and no
    // match of a look-ahead that the caret would end.
    struct Case {
        const char* pattern;
        int32_t options;
    };
    const Case cases[] = {
        {"foo", SearchRequest::WholeWord},
        {"foo(?!bar)", SearchRequest::RegularExpression | SearchRequest::CaseSensitive},
        {"foo\\b", SearchRequest::RegularExpression},
    };
    for (const Case& c : cases) {
        load("foo foobar\n");
        select(7, 7);
        SearchRequest request(QString::fromLatin1(c.pattern), c.options);
        EXPECT_EQ(next(request, SearchRequest::FindPrevious), 0) << c.pattern;
        EXPECT_EQ(main().endPosition(), 3) << c.pattern;
    }
}

TEST_F(FindFixture, ReplaceOnlyReplacesAnExactMatch)
{
    load("cat cat\n");
    SearchRequest request(QStringLiteral("cat"), SearchRequest::CaseSensitive);
    request.replacement = QStringLiteral("dog");
    select(0, 2); // "ca": not a match
    EXPECT_EQ(next(request, SearchRequest::Replace), 4);
    EXPECT_EQ(text(), "cat cat\n");
    EXPECT_EQ(next(request, SearchRequest::Replace), -1);
    EXPECT_EQ(text(), "cat dog\n");
    EXPECT_EQ(lastActionName(), "Replace Text");
}

TEST_F(FindFixture, FindAllSelectsEveryMatchAndEmptyMatchesEnd)
{
    load("w x w x w x w x w\n");
    SearchRequest request(QStringLiteral("w"), SearchRequest::CaseSensitive, SearchRequest::FindAll);
    EXPECT_EQ(editor.runSearchAll(request), 5);
    EXPECT_EQ(editor.selection().rangeCount(), 5);
    EXPECT_EQ(main().startPosition(), 16);

    // "x?" matches each x and the empty string everywhere else: 4 x's and an
    // empty match at each of the other 15 of the 19 positions (the end included).
    SearchRequest empty(QStringLiteral("x?"), SearchRequest::RegularExpression, SearchRequest::PreviewAll);
    EXPECT_EQ(editor.runSearchAll(empty), 4 + 15);
}

// Finding and replacing walk empty matches in the same steps: over flags
// (pairs of four-byte code points), a letter with a combining mark and CR LF,
// a find-next loop, a count, a find all and a replace all meet the same
// matches, and the replacement lands at each of them.
TEST_F(FindFixture, FindAndReplaceAllStepAlike)
{
    std::string flags;
    for (int i = 0; i < 150; ++i)
        flags += "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"; // regional indicators D and E
    const std::string subject = "ab " + flags + " e\xCC\x81x\r\n" + flags + "\nz\xC3\xA9\n";
    for (const char* pattern : {"z*", "\\b", "(?=.)", "^", "$"}) {
        load(subject);
        SearchRequest count(QString::fromLatin1(pattern), SearchRequest::RegularExpression | SearchRequest::CaseSensitive,
                            SearchRequest::PreviewAll);
        const int32_t counted = editor.runSearchAll(count);
        SearchRequest all(count.pattern, count.options, SearchRequest::FindAll);
        EXPECT_EQ(editor.runSearchAll(all), counted) << pattern;
        std::vector<int64_t> starts;
        for (int i = 0; i < editor.selection().rangeCount(); ++i)
            starts.push_back(editor.selection().rangeAt(uint32_t(i)).startPosition());
        // Find next from the start (the caret stands on a match there) to the end.
        select(0, 0);
        SearchRequest step(count.pattern, count.options);
        std::vector<int64_t> stepped;
        for (int64_t found; (found = next(step)) >= 0 && (stepped.empty() || found > stepped.back());)
            stepped.push_back(found);
        if (!starts.empty() && starts.front() == 0)
            starts.erase(starts.begin());
        EXPECT_EQ(stepped, starts) << pattern;
        SearchRequest replace(count.pattern, count.options, SearchRequest::ReplaceAll);
        replace.replacement = QStringLiteral("#");
        EXPECT_EQ(editor.runSearchAll(replace), counted) << pattern;
        const std::string replaced = text();
        EXPECT_EQ(int32_t(std::count(replaced.begin(), replaced.end(), '#')), counted) << pattern;
    }
}

TEST_F(FindFixture, ASearchOverItsStepBudgetReportsLimitExceeded)
{
    load(std::string(30, 'a') + "\n");
    const uint64_t saved = matchStepLimit();
    setMatchStepLimit(100000);
    // Back-tracking without end, counted in PCRE2's steps and the engine's alike.
    SearchRequest request(QStringLiteral("(a|a)*[bc]"), SearchRequest::RegularExpression);
    select(0, 0);
    EXPECT_EQ(next(request), -1);
    EXPECT_EQ(request.message.toStdString(), SearchRequest::kLimitExceeded);
    request.kind = SearchRequest::PreviewAll;
    EXPECT_EQ(editor.runSearchAll(request), 0);
    EXPECT_EQ(request.message.toStdString(), SearchRequest::kLimitExceeded);
    setMatchStepLimit(saved);

    SearchRequest broken(QStringLiteral("(unclosed"), SearchRequest::RegularExpression);
    EXPECT_EQ(next(broken), -1);
    EXPECT_FALSE(broken.message.isEmpty());
}

// A replace all whose search runs past the GUI thread's share of steps
// pauses; the search goes on a thread of its own and the walk on with its
// answer. The second "x" lies past a stretch that the search reads in the
// square of its length (each start runs over the rest of it), so only the
// second find pauses, after the first "x" has been replaced: one undo still
// takes back the whole replace all.
TEST_F(FindFixture, AReplaceAllThatPausesForItsSearchIsOneUndoStep)
{
    const std::string original = "x" + std::string(3000, 'a') + "x\n";
    load(original);
    // A class intersection, which PCRE2 has no form of, keeps the search on
    // the engine.
    SearchRequest request(QStringLiteral("x|[a-z&&[^x]]*q"),
                          SearchRequest::RegularExpression | SearchRequest::CaseSensitive, SearchRequest::ReplaceAll);
    request.replacement = QStringLiteral("y");
    request.mayPause = true;
    int32_t found = editor.runSearchAll(request);
    int pauses = 0;
    while ((request.status & SearchRequest::Paused) && pauses < 3) {
        ++pauses;
        const PausedSearch* paused = editor.pausedSearch();
        ASSERT_TRUE(paused);
        std::promise<int64_t> answer;
        doc().searchInBackground(paused->end, paused->start, paused->range, paused->regex,
                                 [&answer](int64_t value) { answer.set_value(value); });
        EXPECT_EQ(answer.get_future().get(), 3001);
        found = editor.resumeSearchAll(request);
    }
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(found, 2);
    EXPECT_TRUE(request.message.isEmpty()) << request.message.toStdString();
    EXPECT_EQ(text(), "y" + std::string(3000, 'a') + "y\n");
    EXPECT_EQ(lastActionName(), "Replace All");
    editor.undo();
    EXPECT_EQ(text(), original);
    EXPECT_FALSE(doc().canUndo());
}

TEST_F(FindFixture, DefaultSearchTextAndIndexOf)
{
    std::string longLine(3 << 20, 'q');
    load("alpha  beta\ngamma\n" + longLine + "\n");
    struct Case {
        int64_t anchor, caret;
        std::string expected;
    } cases[] = {
        {2, 2, "alpha"}, {6, 6, ""}, {7, 9, "be"}, {3, 14, ""},
    };
    for (const Case& c : cases) {
        select(c.anchor, c.caret);
        EXPECT_EQ(editor.currentSearchText().toStdString(), c.expected) << c.anchor;
    }
    const int64_t longStart = doc().positionFromLine(2);
    select(longStart, longStart + static_cast<int64_t>(longLine.size()));
    EXPECT_EQ(editor.currentSearchText().size(), 0x100000);

    load("ab1 ab2 ab3 ab4\n");
    SearchRequest regex(QStringLiteral("a(b)([0-9])"), SearchRequest::RegularExpression | SearchRequest::CaseSensitive);
    // Backwards from 15 to 0, the second match counted from the end is "ab3".
    const QVariantList groups = editor.indexOf(regex, 15, 0, 2);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].toMap().value("start").toLongLong(), 8);
    EXPECT_EQ(groups[2].toMap().value("start").toLongLong(), 10);
    SearchRequest literal(QStringLiteral("ab"), SearchRequest::CaseSensitive);
    const QVariantList third = editor.indexOf(literal, 0, 15, 3);
    ASSERT_EQ(third.size(), 1);
    EXPECT_EQ(third[0].toMap().value("start").toLongLong(), 8);
    EXPECT_TRUE(editor.indexOf(literal, 0, 15, 5).isEmpty());
}

TEST_F(FindFixture, MessagesCarryTheRequestAndRefuseOtherValues)
{
    load("one two one\n");
    auto request = QSharedPointer<SearchRequest>::create(QStringLiteral("one"), SearchRequest::CaseSensitive,
                                                         SearchRequest::FindAll);
    EXPECT_EQ(editor.sendMessage(20223, QVariant::fromValue(request), QVariant()).toInt(), 2);
    EXPECT_EQ(request->count, 2);
    EXPECT_EQ(editor.sendMessage(20223, QVariant(42), QVariant()).toInt(), 0);
    select(0, 0);
    request->kind = SearchRequest::FindNext;
    EXPECT_EQ(editor.sendMessage(20224, QVariant::fromValue(request), QVariant()).toLongLong(), 0);
    const QVariantList list{QStringLiteral("TWO"), 0, 11, 0, 1};
    const QVariantList found = editor.sendMessage(30064, list, QVariant()).toList();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].toMap().value("start").toLongLong(), 4);
}

} // namespace

} // namespace test_FindReplaceTest
