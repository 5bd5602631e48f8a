/*
 * Exercises loading of language descriptions, lazy loading of a language's further files, and
 * reading of the saved history. Each test fills its own TestProfile with files first and only then
 * lets a CEditorConfig read them, so nothing depends on an installed program. The files loader is
 * set through a static call and outlives a single config, so the test that installs one also takes
 * it out again.
 */
#include "editor/CEditorConfig.h"
#include "editor/EditorLanguage.h"
#include "testing/TestProfile.h"

#include <QDataStream>

#include <gtest/gtest.h>

namespace test_CEditorConfigTest {

TEST(CEditorConfig, DescriptionsAreReadFromTheirFoldersWithDefaultsForWhatIsMissing)
{
    TestProfile profile;
    // The raw string leaves backslashes for the JSON parser: LineContinuation arrives as a
    // backslash followed by xyz, of which only the first character is kept.
    profile.writeShipped("editor/schemes/cpp/cpp.scheme", R"({
        // comments are allowed
        "Language": "C++", "FileMatcher": "*.CPP;*.h", "LineMatcher": "   ", "LineContinuation": "\\xyz",
        "Comment": {"SingleLine": "//", "MultiLines": {"Start": "/*", "Middle": "*", "End": "*/"}},
        "lexer": "source.cpp", "text.tabSize": 4, "text.indentSize": "8"})");
    profile.writeShipped("editor/schemes/grep/grep.scheme",
                         R"({"Language": "::Find Result", "Catalog": "Results", "Comment": {"MultiLines": {}}})");
    profile.writeShipped("editor/schemes/broken/broken.scheme", "{ not json");
    profile.writeShipped("editor/schemes/nodesc/other.scheme", "{}");
    CEditorConfig config;
    EXPECT_TRUE(config.loadConfig());
    // Four folders are written but two languages result: the unparsable file and the empty
    // description add none, and neither makes loadConfig return false.
    ASSERT_EQ(config.languages().size(), 2u);

    EditorLanguage* cpp = config.findLanguage("C++");
    ASSERT_NE(cpp, nullptr);
    // With no Catalog given, the language's own name serves as its catalog.
    EXPECT_EQ(cpp->catalog, QString("C++"));
    // The file matcher is lower-cased on loading, so *.CPP comes back as *.cpp.
    EXPECT_EQ(cpp->fileMatcher, QString("*.cpp;*.h"));
    // A LineMatcher of blanks counts as no matcher, not as a pattern that matches three spaces.
    EXPECT_TRUE(cpp->lineMatcher.pattern().isEmpty());
    EXPECT_EQ(cpp->continuationCharacter, '\\');
    EXPECT_EQ(cpp->lineComment, QByteArray("//"));
    EXPECT_EQ(cpp->blockCommentMiddle, QByteArray("*"));
    EXPECT_EQ(cpp->lexerScope, QString("source.cpp"));
    EXPECT_EQ(cpp->tabSize, 4);
    EXPECT_EQ(cpp->indentSize, -1); // a text where a number belongs keeps the default
    EXPECT_EQ(cpp->index, 0);
    EXPECT_EQ(cpp->ownLanguages, std::vector<EditorLanguage*>{cpp});
    EXPECT_EQ(languageFileBase(cpp->folderPath), profile.applicationFolder() + "/editor/schemes/cpp/cpp");

    EditorLanguage* results = config.findLanguage("::Find Result");
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->catalog, QString("Results"));
    EXPECT_TRUE(results->blockCommentStart.isEmpty());
    // Lookup by name is case-sensitive, unlike the file matcher.
    EXPECT_EQ(config.findLanguage("c++"), nullptr);
    // The result language can be found by name yet is left out of the list of names.
    EXPECT_EQ(config.languageNames(), QStringList{"C++"});
}

TEST(CEditorConfig, LanguageFilesAreLoadedOnceThroughTheInstalledLoader)
{
    TestProfile profile;
    profile.writeShipped("editor/schemes/ini/ini.scheme", R"({"Language": "Ini"})");
    profile.writeShipped("editor/schemes/ini/b.lexer", "{}");
    profile.writeShipped("editor/schemes/ini/A.lexer", "{}");
    profile.writeShipped("editor/schemes/ini/ini.tools", R"([{"name": "Check", "command": "true"}])");
    CEditorConfig config;
    config.loadConfig();
    int calls = 0;
    QStringList grammars;
    // The lambda holds references to calls and grammars, which live on this test's stack, so the
    // loader must be removed before the test returns.
    CEditorConfig::setFilesLoader([&](EditorLanguage&, const QString&, const QStringList& files) {
        ++calls;
        grammars = files;
        return std::function<void()>();
    });
    EditorLanguage* ini = config.findLanguage("Ini");
    EXPECT_TRUE(config.loadLanguageFiles(ini));
    // The second call succeeds from the loaded state without reaching the loader, which is why
    // calls stays at 1.
    EXPECT_TRUE(config.loadLanguageFiles(ini));
    EXPECT_FALSE(config.loadLanguageFiles(nullptr));
    CEditorConfig::setFilesLoader(nullptr);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(grammars.size(), 2);
    // b.lexer was written first, yet A.lexer leads the list, and ini.tools is not handed over as a
    // grammar.
    EXPECT_TRUE(grammars[0].endsWith("/A.lexer"));
    EXPECT_TRUE(ini->loaded);
}

TEST(CEditorConfig, AHistoryWithAnotherTagIsNotReadButRecentIsStillLimited)
{
    TestProfile profile;
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // The tag comes first in the stream, so a reader can turn the file down before it
        // interprets anything behind it.
        stream << quint32(0xB9E7E622) << qint32(1);
    }
    profile.writeUser("editor/reopen.history", bytes);
    CEditorConfig config;
    // Added before the read, so that a reader which cleared or replaced the lists despite the
    // foreign tag would change the count checked below.
    config.history("find").add("kept", {});
    EXPECT_TRUE(config.readHistory());
    EXPECT_EQ(config.history("find").count(), 1);
    // The limit on recent is applied even when the file's contents are passed over, and
    // readHistory still returns true.
    EXPECT_EQ(config.history("recent").limit(), 999);
}

} // namespace test_CEditorConfigTest
