// The shipped html pair rules on a document of the language.
#include "FeatureFixture.h"

#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"

#include <QDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <vector>

namespace test_HtmlPairTest {

std::unique_ptr<Lang::Language> shippedPairLanguage(FeatureFixture& fixture, const QString& name, const QByteArray& scope)
{
    auto language = std::make_unique<Lang::Language>();
    language->folder = qEnvironmentVariable("ARDVANE_SOURCE_DIR") + "/resources/editor/schemes/" + name;
    language->name = name;
    language->catalog = name;
    language->mainScopeName = scope;
    language->allLanguages = &fixture;
    std::lock_guard<std::recursive_mutex> guard(Lang::Language::loaderMutex());
    language->loaded = true;
    for (const QFileInfo& file : QDir(language->folder).entryInfoList({"*.lexer"}, QDir::Files, QDir::Name))
        language->addGrammarFile(file.absoluteFilePath());
    language->readCompanionFiles(language->folder + "/" + name, true);
    return language;
}

// Elements that never have an end tag (br, img, input ...) stand alone, with
// or without the slash, and attributes with quoted values stay inside their
// tag: the pairs around them are matched.
TEST(HtmlPairs, VoidElementsAndQuotedAttributesAreNoBrokenPairs)
{
    const struct {
        const char* name;
        const char* scope;
        QByteArray code;
        std::vector<const char*> tags; // inside each, a matched pair or a tag alone
    } samples[] = {
        {"html", "text.html.basic", "<p class=\"a\">a<br>b<IMG src=\"x/y.png\">c<br/>d<input type=\"text\" /></p>\n",
         {"<p", "</p>", "<br>", "<IMG", "<br/>", "<input"}},
    };
    FeatureFixture fixture;
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        const std::unique_ptr<Lang::Language> owned = shippedPairLanguage(fixture, sample.name, sample.scope);
        Lang::Language* language = owned.get();
        auto document = std::make_shared<Document>();
        document->insertBytes(0, sample.code.constData(), sample.code.size());
        document->setLanguage(language);
        runLexerTaskNow(*document);
        document->threadPool()->waitForDone();
        for (const char* at : sample.tags) {
            SCOPED_TRACE(at);
            RegionsAt regions;
            document->regionsAt(sample.code.indexOf(at) + 1, &regions);
            EXPECT_EQ(regions.kind, 0);
        }
        // The outer pair runs from the first tag to the last.
        RegionsAt outer;
        document->regionsAt(1, &outer);
        ASSERT_FALSE(outer.regions.empty());
        EXPECT_EQ(outer.regions.front().start, 0);
        EXPECT_EQ(outer.regions.back().end, sample.code.size() - 1);
    }
}

} // namespace test_HtmlPairTest
