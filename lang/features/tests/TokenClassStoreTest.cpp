#include "FeatureFixture.h"

#include "lang/features/TokenClassStore.h"
#include "text/document/Document.h"

#include <gtest/gtest.h>

namespace test_TokenClassStoreTest {

namespace {

// The class byte at each position, as hex pairs, for comparing whole texts at once.
QByteArray classBytes(const Lang::TokenClassStore& store, int64_t length)
{
    QByteArray out;
    for (int64_t p = 0; p < length; ++p) {
        int64_t start = 0;
        int64_t end = 0;
        out += QByteArray::number(store.classRunAt(p, &start, &end), 16).rightJustified(2, '0') + ' ';
    }
    return out.trimmed();
}

std::unique_ptr<Lang::TokenClassStore> classified(Lang::Language* language, Document& document)
{
    auto store = std::make_unique<Lang::TokenClassStore>(*language, document, document.lexer());
    const std::atomic<uint8_t> go{0};
    store->setEnd(document.length());
    store->classify(go);
    return store;
}

const char* commentsAndStrings = R"({"scopeName": "source.t", "patterns": [
    {"match": "#.*", "name": "comment.line"},
    {"begin": "\"", "end": "\"", "name": "string.quoted"}]})";

} // namespace

TEST(TokenClassStore, KindsAndContinuationMarks)
{
    FeatureFixture fixture;
    fixture.write("t", "t.lexer", commentsAndStrings);
    Lang::Language* language = fixture.language("t", "source.t");
    language->continuationCharacter = '\\';
    struct Case {
        const char* what;
        QByteArray text;
        QByteArray classes;
    };
    const Case cases[] = {
        {"other, string, comment", "a\"s\"#c", "20 60 60 60 40 40"},
        {"a continuation before CR LF marks the character and the line end", "a\\\r\nb",
         "20 a0 a0 a0 20"},
        {"a blank between the character and the line end marks nothing", "a\\ \nb", "20 20 20 20 20"},
        {"the last line without a line end marks the one byte", "a\nb\\", "20 20 20 a0"},
        {"inside a comment the mark joins the comment kind", "#\\\nb", "40 c0 a0 20"},
    };
    for (const Case& c : cases) {
        auto document = fixture.document(language, c.text);
        auto store = classified(language, *document);
        EXPECT_EQ(classBytes(*store, document->length()), c.classes) << c.what;
        EXPECT_FALSE(store->pending()) << c.what;
        EXPECT_EQ(store->progress(), document->length()) << c.what;
    }
}

TEST(TokenClassStore, WithoutGrammarEverythingIsOtherTextOfTheLanguage)
{
    FeatureFixture fixture;
    fixture.write("n", "n.scheme", "{}");
    Lang::Language* language = fixture.language("n", "source.none");
    auto document = fixture.document(language, "ab\ncd");
    auto store = classified(language, *document);
    EXPECT_EQ(classBytes(*store, document->length()), "20 20 20 20 20");
    EXPECT_EQ(store->languageRunCount(), 1);
    EXPECT_EQ(store->classAt(0), 0);
    EXPECT_EQ(store->languageRunEnd(0), document->length());
}

TEST(TokenClassStore, ACancelledStepResumesToTheSameClasses)
{
    FeatureFixture fixture;
    fixture.write("t", "t.lexer", commentsAndStrings);
    Lang::Language* language = fixture.language("t", "source.t");
    language->continuationCharacter = '\\';
    const QByteArray text = "x \"s\" # c\\\ny\\\n";
    auto document = fixture.document(language, text);
    auto reference = classified(language, *document);

    Lang::TokenClassStore store(*language, *document, document->lexer());
    const std::atomic<uint8_t> stop{1};
    const std::atomic<uint8_t> go{0};
    store.setEnd(document->length());
    ASSERT_TRUE(store.prepare());
    store.classify(stop);
    EXPECT_TRUE(store.pending());
    EXPECT_TRUE(store.prepare()) << "a cancelled step leaves work to resume";
    store.classify(go);
    EXPECT_FALSE(store.pending());
    EXPECT_FALSE(store.prepare());
    EXPECT_EQ(classBytes(store, document->length()), classBytes(*reference, document->length()));

    // An edit's invalidation forgets the classes from the widened start only; a rerun restores them.
    store.fillZero(7, 9);
    store.lowerProgress(7);
    int64_t start = 0;
    int64_t end = 0;
    EXPECT_EQ(store.classRunAt(2, &start, &end), 0x60) << "before the invalidated range nothing changed";
    EXPECT_TRUE(store.prepare());
    store.classify(go);
    EXPECT_EQ(classBytes(store, document->length()), classBytes(*reference, document->length()));
}

TEST(TokenClassStore, EmbeddedLanguagesGetTheirIndexAndLanguageRuns)
{
    FeatureFixture fixture;
    fixture.write("inner", "inner.lexer",
                  R"({"scopeName": "source.inner", "patterns": [{"match": "//.*", "name": "comment.line"}]})");
    fixture.write("outer", "outer.lexer", R"({"scopeName": "source.outer", "patterns": [
        {"begin": "<", "end": ">", "name": "meta.embedded", "patterns": [{"include": "source.inner"}]}]})");
    fixture.language("inner", "source.inner");
    Lang::Language* outer = fixture.language("outer", "source.outer");
    const QByteArray text = "ab<c//d\n>e";
    auto document = fixture.document(outer, text);
    ASSERT_TRUE(outer->embedsOtherLanguages());
    auto store = classified(outer, *document);
    // Only what an inner rule matched is the inner language's (index 1): "c" and the line end
    // stay in the outer rule.
    EXPECT_EQ(classBytes(*store, document->length()), "20 20 20 20 41 41 41 20 20 20");
    ASSERT_EQ(store->languageRunCount(), 3);
    EXPECT_EQ(store->classAt(1), 1);
    EXPECT_EQ(store->languageRunStart(1), 4);
    EXPECT_EQ(store->languageRunEnd(1), 7);
    EXPECT_EQ(store->languageIndexAt(0), 0);
}

} // namespace test_TokenClassStoreTest
