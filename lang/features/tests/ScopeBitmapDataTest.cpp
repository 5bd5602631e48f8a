/*
 * Checks the cache of answers to whether scope selectors match a style word. The matches call asks
 * the selectors about a scope it has not met and stores the result, and test only reads the stored
 * bit of one selector, so matches has to come first. ScopedText supplies real style words from a
 * small styled document. The container cases add data shared between copies and a pass that
 * answers the grammar's scopes in advance.
 */
#include "FeatureFixture.h"

#include "lang/features/ScopeBitmapContainer.h"
#include "lang/features/ScopeBitmapData.h"
#include "lang/grammar/Lexer.h"
#include "lang/grammar/ScopeSelector.h"
#include "text/document/Document.h"

#include <gtest/gtest.h>

namespace test_ScopeBitmapDataTest {

namespace {

// Builds the list in the order given, since a selector's position is the item number that test
// takes. A text without characters becomes a null entry, which accepts every scope.
ScopeSelectorList selectors(std::initializer_list<const char*> texts)
{
    ScopeSelectorList list;
    for (const char* text : texts)
        list.push_back(*text ? std::make_unique<ScopeSelector>(QByteArray(text)) : nullptr);
    return list;
}

// A document with a keyword, a comment and a string whose content has a scope of its own.
struct ScopedText {
    ScopedText()
    {
        fixture.write("t", "t.lexer", R"({"scopeName": "source.t", "patterns": [
            {"match": "if", "name": "keyword.control"},
            {"match": "#.*", "name": "comment.line"},
            {"begin": "\"", "end": "\"", "name": "string.quoted", "contentName": "string.inner"}]})");
        language = fixture.language("t", "source.t");
        document = fixture.document(language, "if x # c\n\"ab\"");
        grammar = language->mainGrammar();
    }
    uint32_t wordAt(int64_t position) const { return document->styleAt(position); }

    // Declared first and so destroyed last, after the document made from it; language and grammar
    // are plain pointers that this struct does not delete.
    FeatureFixture fixture;
    Lang::Language* language = nullptr;
    std::shared_ptr<Document> document;
    Lang::Lexer* grammar = nullptr;
};

} // namespace

TEST(ScopeBitmapData, AnswersAndPerSelectorBits)
{
    ScopedText text;
    ASSERT_TRUE(text.grammar);
    // In the text "if" starts at 0, a blank is at 2, the comment at 5, the opening quote at 9 and
    // the string's content at 10.
    const uint32_t keyword = text.wordAt(0);
    const uint32_t plain = text.wordAt(2);
    const uint32_t comment = text.wordAt(5);
    const uint32_t quote = text.wordAt(9);
    const uint32_t inner = text.wordAt(10);
    ASSERT_EQ((inner >> 3), (quote >> 3)) << "the content shares the rule's scope id";
    // Bits 1 and 2 of a word hold its mode. Quote and content have the same scope id, so mode 2 is
    // what sets the content apart.
    ASSERT_EQ((inner >> 1) & 3, 2u);

    struct Case {
        const char* what;
        uint32_t word;
        bool answer;
        bool items[4];
    };
    // Selectors: 0 keyword, 1 comment, 2 the string's content, 3 no scope (every scope).
    const Case cases[] = {
        {"keyword", keyword, true, {true, false, false, true}},
        {"plain text", plain, true, {false, false, false, true}},
        {"comment", comment, true, {false, true, false, true}},
        {"quote: the rule's own text lacks the content name", quote, true, {false, false, false, true}},
        {"content: its own scope bit", inner, true, {false, false, true, true}},
        {"a word below 8 reads the empty rule stack", 1, true, {false, false, false, true}},
    };
    for (bool noLock : {true, false}) {
        // New data for each variant, so that the locking one cannot pass on answers cached by the
        // other.
        ScopeBitmapData data(noLock);
        const ScopeSelectorList list = selectors({"keyword", "comment", "string.inner", ""});
        for (const Case& c : cases) {
            // The answer is true for every word because the last selector accepts every scope; the
            // loop below shows which of the others matched.
            EXPECT_EQ(data.matches(0, list, text.grammar, c.word), c.answer) << c.what;
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(data.test(0, i, c.word), c.items[i]) << c.what << " item " << i;
        }
        // Modes 1 and 3 share the bit of mode 0; the cached answer holds for both.
        EXPECT_TRUE(data.test(0, 0, (keyword & ~6u) | 6u));
        // Clearing with ~6 removes the mode; 6 then sets mode 3 and 4 sets mode 2. Mode 2 has its
        // own bit, which was not asked for the keyword's scope, so this reads false.
        EXPECT_FALSE(data.test(0, 0, (keyword & ~6u) | 4u));
    }
}

TEST(ScopeBitmapData, NoGrammarCachesNoMatchAndUnmatchedSelectorsStayFalse)
{
    ScopedText text;
    ScopeBitmapData data(true);
    const ScopeSelectorList list = selectors({"comment", "source"});
    const uint32_t comment = text.wordAt(5);
    // Asking without a grammar stores a "no" for this scope. The next call has the grammar, and
    // "source" would match, but the stored answer is returned, so a caller must not ask before the
    // grammar is there.
    EXPECT_FALSE(data.matches(0, list, nullptr, comment));
    EXPECT_FALSE(data.matches(0, list, text.grammar, comment)) << "the first answer is kept";

    const uint32_t keyword = text.wordAt(0);
    EXPECT_TRUE(data.matches(0, list, text.grammar, keyword));
    EXPECT_FALSE(data.test(0, 0, keyword)) << "a selector that never matched, beside one that did";
    EXPECT_TRUE(data.test(0, 1, keyword));
}

TEST(ScopeBitmapData, ALowerScopeMatchedLaterIsStillRecorded)
{
    ScopedText text;
    ScopeBitmapData data(true);
    const ScopeSelectorList list = selectors({"source"});
    const uint32_t low = text.wordAt(0);
    const uint32_t high = text.wordAt(10);
    // The case needs the keyword's scope bit below that of the string content: the higher one is
    // asked first, and the lower one must still find its place in the record.
    ASSERT_LT(ScopeBitmapData::scopeBit(low), ScopeBitmapData::scopeBit(high));
    EXPECT_TRUE(data.matches(0, list, text.grammar, high));
    EXPECT_TRUE(data.matches(0, list, text.grammar, low));
    EXPECT_TRUE(data.test(0, 0, high));
    EXPECT_TRUE(data.test(0, 0, low));
    EXPECT_FALSE(data.test(0, 0, 1)) << "scope bit 0 was never asked";
}

TEST(ScopeBitmapContainer, CopiesShareUntilOneWrites)
{
    ScopedText text;
    Lang::ScopeBitmapContainer original;
    const ScopeSelectorList list = selectors({"comment"});
    EXPECT_TRUE(original.matches(0, list, text.grammar, text.wordAt(5)));
    const uint32_t before = original.scopeCount();

    Lang::ScopeBitmapContainer copy(original);
    EXPECT_TRUE(copy.test(0, 0, text.wordAt(5))) << "the copy reads the shared answers";
    // The string's content is no comment, so the answer is no, but a no is stored as well. That
    // makes this call a write, which parts the copy from the original.
    EXPECT_FALSE(copy.matches(0, list, text.grammar, text.wordAt(10)));
    EXPECT_GT(copy.scopeCount(), before);
    EXPECT_EQ(original.scopeCount(), before) << "the write went to the copy's own data";
}

TEST(ScopeBitmapContainer, ComputeNewScopesAnswersEveryScopeOnce)
{
    ScopedText text;
    Lang::ScopeBitmapContainer container;
    const ScopeSelectorList list = selectors({"comment"});
    int asked = 0;
    const std::atomic<uint8_t> go{0};
    EXPECT_TRUE(container.computeNewScopes(
        *text.language,
        [&](int index) {
            EXPECT_EQ(index, 0);
            ++asked;
            return &list;
        },
        go));
    // Every scope the grammar knows now has an answer, so test can be used without a matches call
    // before it.
    EXPECT_EQ(container.scopeCount(), text.grammar->scopeCount());
    EXPECT_TRUE(container.test(0, 0, text.wordAt(5)));
    const int first = asked;
    container.computeNewScopes(
        *text.language,
        [&](int) {
            ++asked;
            return &list;
        },
        go);
    // The count of the first pass is not fixed here; what matters is that the second pass does not
    // call back at all.
    EXPECT_EQ(asked, first) << "nothing new to answer";
}

} // namespace test_ScopeBitmapDataTest
