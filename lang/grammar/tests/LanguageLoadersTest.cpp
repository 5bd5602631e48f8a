// The program's wiring: editor languages read by the editor configuration get
// their grammars from the language layer, embedded languages load on demand,
// and a terminal language system becomes a document language.
#include "GrammarFixture.h"

#include "editor/CEditorConfig.h"
#include "editor/EditorLanguage.h"
#include "editor/EditorView.h"
#include "lang/grammar/GrammarRuleTable.h"
#include "lang/grammar/LanguageLoaders.h"
#include "session/LanguageSystem.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/ScopeTextSource.h"
#include "text/layout/StandardLayoutFactory.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace test_LanguageLoadersTest {

namespace {

QString schemes(const char* kit)
{
    return qEnvironmentVariable("ARDVANE_SOURCE_DIR") + "/resources/" + kit + "/schemes";
}

QByteArray scopeNamesAt(Document& document, const QByteArray& needle)
{
    const auto* source = dynamic_cast<const ScopeTextSource*>(document.language());
    const int at = document.textBytes(0, document.length()).indexOf(needle);
    return source && at >= 0 ? source->scopeText(document.styleAt(at)) : QByteArray();
}

} // namespace

TEST(LanguageLoaders, EditorAndTerminalLanguagesTakeTheirGrammars)
{
    installLanguageLoaders();
    CEditorConfig config;
    for (const QFileInfo& folder : QDir(schemes("editor")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        config.readScheme(folder.absoluteFilePath(), folder.fileName());
    CEditorConfig::setInUse(&config);
    EditorLanguage* html = config.findLanguage("HTML");
    ASSERT_NE(html, nullptr);
    ASSERT_TRUE(config.loadLanguageFiles(html));
    auto document = std::make_shared<Document>();
    const QByteArray text = "<p>x</p><style>p { color: red; }</style>";
    document->insertBytes(0, text.constData(), text.size());
    document->setLanguage(html);
    ASSERT_TRUE(document->hasLexer());
    lexNow(*document);
    EXPECT_TRUE(scopeNamesAt(*document, "color").contains("support.type.property-name.css"));
    // The embedded language was loaded through the configuration.
    EXPECT_TRUE(config.findLanguage("CSS")->loaded);
    document->setLanguage(nullptr);

    QString problem;
    std::unique_ptr<LanguageSystem> linux = LanguageSystem::load(schemes("terminal") + "/linux", "linux", &problem);
    ASSERT_NE(linux, nullptr) << problem.toStdString();
    linux->complete();
    DocumentLanguage* terminalLanguage = grammarLanguageOfSystem(*linux);
    ASSERT_NE(terminalLanguage, nullptr);
    EXPECT_EQ(grammarLanguageOfSystem(*linux), terminalLanguage);
    // Scripts list a terminal view's tools by this name, the one they were filed under.
    EXPECT_EQ(terminalLanguage->schemeName(), linux->system);
    auto output = std::make_shared<Document>();
    const QByteArray lines = "user@host:~$ make\nerror: no rule\n";
    output->insertBytes(0, lines.constData(), lines.size());
    output->setLanguage(terminalLanguage);
    lexNow(*output);
    EXPECT_TRUE(scopeNamesAt(*output, "error").contains("invalid.illegal.error"));
    output->setLanguage(nullptr);
    CEditorConfig::setInUse(nullptr);
}

// A grammar of 100,000 rules takes seconds to read and link: a view asked for
// its language reads it off the GUI thread, shows plain text meanwhile,
// answers its events all along, and takes the language once it is ready;
// the reading leaves the loader lock free.
TEST(LanguageLoaders, AViewAnswersWhileABigGrammarLoads)
{
    StandardLayoutFactory factory;
    LayoutFactory* previous = LayoutFactory::installed();
    LayoutFactory::install(&factory);
    TestProfile profile;
    installLanguageLoaders();
    GrammarFixture fixture;
    fixture.write("big", "big.scheme", R"({"Language": "Big", "FileMatcher": "*.big", "lexer": "source.big"})");
    fixture.write("big", "big.lexer", grammarOfManyRules("source.big", 100000));
    fixture.write("small", "small.scheme", R"({"Language": "Small", "FileMatcher": "*.s", "lexer": "source.s"})");
    fixture.write("small", "small.lexer", grammarOfManyRules("source.s", 10));
    CEditorConfig config;
    ASSERT_TRUE(config.readScheme(fixture.dir.filePath("big"), "big"));
    ASSERT_TRUE(config.readScheme(fixture.dir.filePath("small"), "small"));
    CEditorConfig::setInUse(&config);
    EditorLanguage* big = config.findLanguage("Big");
    ASSERT_NE(big, nullptr);
    const uint32_t rulesBefore = GrammarRuleTable::instance()->size();
    {
        EditorView view;
        view.setScheme("Big");
        EXPECT_EQ(view.currentScheme(), nullptr);
        bool delivered = false;
        bool whileLoading = false;
        QMetaObject::invokeMethod(
            &view,
            [&] {
                delivered = true;
                whileLoading = !big->ready.load();
            },
            Qt::QueuedConnection);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return delivered; }));
        EXPECT_TRUE(whileLoading);
        // While it reads its rules, another language loads at once on this
        // thread, as find in files loads the language of its results: the
        // lock that loads and the queries of loaded languages take is free.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return GrammarRuleTable::instance()->size() > rulesBefore + 1000; },
                                           300000));
        EXPECT_TRUE(config.loadLanguageFiles(config.findLanguage("Small")));
        EXPECT_TRUE(config.findLanguage("Small")->ready.load());
        EXPECT_FALSE(big->ready.load());
        EXPECT_TRUE(TestSupport::waitUntil([&] { return view.currentScheme() == big; }, 300000));
    }
    CEditorConfig::setInUse(nullptr);
    LayoutFactory::install(previous);
}

} // namespace test_LanguageLoadersTest
