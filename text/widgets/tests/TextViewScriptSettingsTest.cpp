// The script interface for the view's settings, snippets, the completion list
// and focus, and the signals three of its setters announce a change with.
#include "text/document/DocumentLanguage.h"
#include "text/widgets/tests/TextViewScriptFixture.h"

#include <QSignalSpy>

namespace test_TextViewScriptSettingsTest {

namespace {

TEST(TextViewScriptSettings, EachMethodSendsItsMessage)
{
    ScriptViewFixture f("text\n");
    const QVariant none;
    f.runTable({
        {"setEolVisible", {true}, 2356, true, none},
        {"setHexMode", {false}, 30094, false, none},
        {"isHexMode", {}, 30088, none, none, false},
        {"setHexBase", {16}, 30090, 16, none},
        {"setIndentSize", {3}, 30071, 3, none},
        {"indentSize", {}, 30070, none, none, 3},
        {"setTabSize", {5}, 30128, 5, none},
        {"tabSize", {}, 30125, none, none, 5},
        {"setUseTabPosition", {int(Tovik::LeadingPosition)}, 30129, int(Tovik::LeadingPosition), none},
        {"useTabPosition", {}, 30126, none, none, int(Tovik::LeadingPosition)},
        {"setUseTabStop", {true}, 30130, true, none},
        {"useTabStop", {}, 30127, none, none, true},
        {"setWordSeparators", {QString(" ,;")}, 30138, QString(" ,;"), none},
        {"wordSeparators", {}, 30137, none, none, QString(" ,;")},
        {"setOvertypeEnabled", {true}, 30101, true, none},
        {"isOvertypeEnabled", {}, 30100, none, none, true},
        {"wrapMode", {}, 30140, none, none},
        {"isAutoCompleteVisible", {}, 2102, none, none},
        {"commitAutoComplete", {}, 2103, none, none},
        {"cancelAutoComplete", {}, 2101, none, none},
        {"canExpandSnippet", {}, 30119, none, none},
        {"expandSnippet", {}, 30121, none, none},
        {"isSnippetMode", {}, 30123, none, none, false},
        {"cancelSnippetMode", {}, 30118, none, none},
        {"hasNextSnippetStop", {}, 30120, true, none},
        {"hasPreviousSnippetStop", {}, 30120, false, none},
        {"jumpToNextSnippetStop", {}, 30124, true, none},
        {"jumpToPreviousSnippetStop", {}, 30124, false, none},
        {"hasFocus", {}, 2381, none, none, false},
    });
}

// The core answers whether it took the value; only then is the change announced.
TEST(TextViewScriptSettings, IndentationIsAnnouncedOnlyWhenApplied)
{
    ScriptViewFixture f("text\n");
    QSignalSpy indent(f.view.get(), &TextView::indentChanged);
    const int tab = scriptCall(f.view.get(), "tabSize", {}).toInt();
    const struct {
        const char* method;
        int value;
        int announced;
    } rows[] = {
        {"setTabSize", 0, 0},
        {"setTabSize", tab, 0},
        {"setTabSize", tab + 1, 1},
        {"setIndentSize", -1, 0},
        {"setIndentSize", 0, 1},
        {"setIndentSize", 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + std::to_string(row.value));
        indent.clear();
        scriptCall(f.view.get(), row.method, {row.value});
        EXPECT_EQ(indent.count(), row.announced);
    }
}

TEST(TextViewScriptSettings, UnifyEolAnnouncesEvenWhenNothingChanged)
{
    ScriptViewFixture f("a\nb\n");
    f.view->setReadOnly(false);
    QSignalSpy eol(f.view.get(), &TextView::eolChanged);
    scriptCall(f.view.get(), "unifyEol", {int(Tovik::LF)});
    ASSERT_EQ(eol.count(), 1);
    EXPECT_EQ(eol.at(0).at(0).value<Tovik::Eol>(), Tovik::LF);
}

// The core does the converting (one undoable step, carets kept off a CR/LF
// pair); the view announces the mode whether or not the text could change.
TEST(TextViewScriptSettings, UnifyEolGoesThroughTheCoreAndAnnouncesOnAReadOnlyViewToo)
{
    {
        ScriptViewFixture f("a\nb\n");
        f.view->setReadOnly(false);
        scriptCall(f.view.get(), "unifyEol", {int(Tovik::CRLF)});
        ASSERT_EQ(f.count(30060), 1);
        EXPECT_TRUE(sameValue(f.last(30060)->wParam, int(Tovik::CRLF)));
        EXPECT_EQ(Editor::documentOf(f.view->send(2357))->textBytes(0, 6), QByteArray("a\r\nb\r\n"));
    }
    ScriptViewFixture f("a\nb\n");
    ASSERT_TRUE(f.view->isReadOnly());
    QSignalSpy eol(f.view.get(), &TextView::eolChanged);
    scriptCall(f.view.get(), "unifyEol", {int(Tovik::CRLF)});
    EXPECT_EQ(f.count(30060), 1);
    ASSERT_EQ(eol.count(), 1);
    EXPECT_EQ(eol.at(0).at(0).value<Tovik::Eol>(), Tovik::CRLF);
}

class NamedLanguage : public DocumentLanguage {
public:
    QString schemeName() const override { return QStringLiteral("C"); }
};

// Scripts pick the language's own tools by this name, so a view with a
// language must report it, and announce it when the language changes.
TEST(TextViewScriptSettings, SchemeIsTheLanguagesNameAndPlainTextWithoutOne)
{
    NamedLanguage language;
    ScriptViewFixture f("int x;\n");
    EXPECT_EQ(scriptCall(f.view.get(), "scheme", {}).toString(), QStringLiteral("Plain Text"));
    QSignalSpy changed(f.view.get(), &TextView::schemeChanged);
    f.view->applyScheme(&language);
    EXPECT_EQ(scriptCall(f.view.get(), "scheme", {}).toString(), QStringLiteral("C"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("C"));
    f.view->applyScheme(nullptr);
    EXPECT_EQ(scriptCall(f.view.get(), "scheme", {}).toString(), QStringLiteral("Plain Text"));
}

} // namespace

namespace {

// SYSTEM is this platform's own line end: LF here, so a CRLF view switches
// and says so, and an LF view has nothing to send or announce.
TEST(TextViewScriptSettings, SystemEolIsThePlatformsOwnLineEnd)
{
    ScriptViewFixture f("a\r\nb\r\n");
    scriptCall(f.view.get(), "setEol", {int(Tovik::CRLF)});
    QSignalSpy eol(f.view.get(), &TextView::eolChanged);
    f.edit()->sent.clear();
    scriptCall(f.view.get(), "setEol", {int(Tovik::SYSTEM)});
    EXPECT_EQ(f.view->eol(), Tovik::LF);
    ASSERT_EQ(eol.count(), 1);
    EXPECT_EQ(eol.at(0).at(0).value<Tovik::Eol>(), Tovik::LF);

    f.edit()->sent.clear();
    scriptCall(f.view.get(), "setEol", {int(Tovik::SYSTEM)});
    EXPECT_EQ(f.count(30059), 0);
    EXPECT_EQ(eol.count(), 1);
}

} // namespace

} // namespace test_TextViewScriptSettingsTest
