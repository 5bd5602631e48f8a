// The completion, snippet and pair files shipped with the editor's languages:
// they read without a diagnostic, and a text view of a shipped language shows
// the completion list as a person types and the matching bracket at the caret.
#include "FeatureFixture.h"

#include "app/CGlobalConfig.h"
#include "lang/features/Complete.h"
#include "lang/features/DocumentComplete.h"
#include "lang/features/DocumentPair.h"
#include "lang/features/Pair.h"
#include "lang/features/SnippetSet.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "text/widgets/TextView.h"
#include "testing/TestProfile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include "text/editor/CompletionItemList.h"

#include <gtest/gtest.h>

namespace test_ShippedLanguagesTest {

// Reads real scheme folders from the source tree and drives them through documents and a live text
// view. Each test builds its own fixture and then its languages, which keep a pointer to that
// fixture, and hands a raw language pointer to a document where it needs one; so fixture, language
// and document are declared in that order and destroyed in reverse. Styling and completion catch
// up while events run, so checks on them first poll through a shared wait. One test looks at the
// loaded rule sets alone, one acts through the widget, and one asks the completion engine directly
// at marked carets.
QString schemesFolder()
{
    // With the variable unset the string is empty and the path starts at "/resources", so the
    // tests need it set to the source root.
    return qEnvironmentVariable("ARDVANE_SOURCE_DIR") + QStringLiteral("/resources/editor/schemes");
}

// A shipped language read as the editor's loader reads it.
std::unique_ptr<Lang::Language> shippedLanguage(FeatureFixture& fixture, const QString& name, const QByteArray& scope)
{
    auto language = std::make_unique<Lang::Language>();
    language->folder = schemesFolder() + "/" + name;
    language->name = name;
    language->catalog = name;
    language->mainScopeName = scope;
    // The language keeps this bare pointer, so the fixture has to outlive what is returned.
    language->allLanguages = &fixture;
    // Held until the function returns, so the grammars and the companion files are read under one
    // lock. The mutex is recursive, so code called from here on this thread may take it again.
    std::lock_guard<std::recursive_mutex> guard(Lang::Language::loaderMutex());
    language->loaded = true;
    const QDir folder(language->folder);
    // Sorted by name, so grammars are added in the same order on every machine. A missing folder
    // gives an empty list and no error here.
    for (const QFileInfo& file : folder.entryInfoList({"*.lexer"}, QDir::Files, QDir::Name))
        language->addGrammarFile(file.absoluteFilePath());
    // The companion files share a stem named after the folder: for "c" it is ".../schemes/c/c".
    language->readCompanionFiles(language->folder + "/" + name, true);
    return language;
}

// Polls a condition for up to ten seconds while running the event loop, so work delivered through
// events can finish. The condition may be called many times and has to bear that; the result is
// false only if it still fails at the end.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (done())
            return true;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // One last look, since the final round of events may have met the condition just as the time
    // ran out.
    return done();
}

TEST(ShippedLanguages, CompletionSnippetAndPairFilesReadWhole)
{
    // Each row gives what the folder is expected to hold, absences included: html has snippets but
    // no completion, css the reverse. A file added to a folder therefore needs its flag changed
    // here too.
    const struct {
        const char* name;
        const char* scope;
        bool complete;
        bool snippets;
        bool pairs;
    } languages[] = {
        {"c", "source.c", true, true, true},
        {"cpp", "source.cpp", true, true, true},
        {"css", "source.css", true, false, true},
        {"html", "text.html.basic", false, true, true},
        {"ini", "source.ini", false, false, true},
        {"javascript", "source.js", true, true, true},
        {"json", "source.json", false, false, true},
        {"python", "source.python", true, true, true},
        {"shell", "source.shell", true, true, true},
        {"toml", "source.toml", false, false, true},
        {"xml", "text.xml", false, false, true},
        {"yaml", "source.yaml", false, false, true},
    };
    FeatureFixture fixture;
    for (const auto& l : languages) {
        SCOPED_TRACE(l.name);
        // Made before the language is read and new for each row, so one language's messages are
        // not counted against the next.
        FeatureDiagnostics diagnostics;
        const auto language = shippedLanguage(fixture, l.name, l.scope);
        QStringList mine;
        for (const QString& line : diagnostics.lines()) {
            // Only messages that name one of these three kinds of file count; complaints about
            // grammars do not fail this test.
            if (line.contains(".complete") || line.contains(".snippet") || line.contains(".pair"))
                mine << line;
        }
        EXPECT_TRUE(mine.isEmpty()) << mine.join('\n').toStdString();
        const Lang::Complete* complete = Lang::Complete::of(language.get());
        // Compared both ways: a language marked false must yield null, not an empty rule set.
        EXPECT_EQ(complete != nullptr, l.complete);
        if (complete) {
            EXPECT_FALSE(complete->regions.empty());
            EXPECT_FALSE(complete->triggers.empty());
        }
        const SnippetSet* snippets = SnippetSet::of(language.get());
        // Here a null set and an empty one both mean no snippets, unlike the completion check
        // above.
        EXPECT_EQ(snippets != nullptr && !snippets->snippets.empty(), l.snippets);
        const Lang::Pair* pairs = Lang::Pair::of(language.get());
        EXPECT_EQ(pairs != nullptr && pairs->hasPairItems(), l.pairs);
    }
}

TEST(ShippedLanguages, ATextViewOfCShowsCompletionExpandsSnippetsAndShowsTheMatchingBracket)
{
    StandardLayoutFactory factory;
    // Kept so that the last line can put it back; the local factory must not stay installed once
    // this function has returned.
    LayoutFactory* previous = LayoutFactory::installed();
    LayoutFactory::install(&factory);
    TestProfile profile;
    // Set before the view is created, so that the view starts out with this font.
    globalConfig()->setValue("text.fontFamily1", QStringLiteral("DejaVu Sans Mono"));
    FeatureFixture fixture;
    const auto c = shippedLanguage(fixture, "c", "source.c");

    auto document = std::make_shared<Document>();
    const QByteArray code = "int main(void)\n{\n    printf(\"x\");\n    int count = 0;\n}\n";
    document->insertBytes(0, code.constData(), code.size());
    document->setLanguage(c.get());
    ASSERT_TRUE(dynamic_cast<DocumentComplete*>(document->completeEngine()));
    ASSERT_TRUE(dynamic_cast<DocumentPair*>(document->regionBuilder()));
    {
        // The inner block destroys the view while the local factory is still installed.
        TextView view(1);
        view.setDocumentPointer(Editor::documentHandle(document));
        view.resize(600, 300);
        view.show();
        EditorWidget* widget = view.edit();
        ASSERT_TRUE(widget);
        // Typed into the active window, as a person does: a list is for the view that has the focus.
        QApplication::setActiveWindow(&view);
        widget->setFocus();
        Editor* editor = widget->editor();
        const int64_t end = document->positionFromLine(4);
        document->insertString(end, "    \n");
        editor->moveCaretTo(SelectionPosition(end + 4), 0);
        // Each key once the document's passes have caught up with the last,
        // as a person types: the list follows the styled text, and a refresh
        // that comes before the text is styled offers nothing that time.
        int typed = 0;
        // Stops at the first key that brings up the list, so typed ends between 1 and 3 and the
        // checks below adapt to it.
        for (const char* key : {"c", "o", "u"}) {
            ++typed;
            waitFor([&] {
                return document->styledEnd() == document->length() &&
                       document->completeEngine()->progress() == document->length();
            });
            // The key code is the same for all three letters; the character typed is carried by
            // the event's text.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString::fromLatin1(key));
            QApplication::sendEvent(widget, &press);
            QElapsedTimer shown;
            shown.start();
            // Gives the list up to three seconds to appear before the next letter is tried.
            while (!view.isAutoCompleteVisible() && shown.elapsed() < 3000)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (view.isAutoCompleteVisible())
                break;
        }
        EXPECT_TRUE(view.isAutoCompleteVisible()) << document->textRange(0, -1);
        QString chosen;
        if (view.isAutoCompleteVisible()) {
            EXPECT_EQ(view.send(2107).toInt(), typed) << "the typed prefix";
            // Read before the commit, while the list is still up.
            chosen = view.send(2105).toString();
            view.commitAutoComplete();
        }
        // If the list came after two keys the choice must start with "co". With no list at all
        // chosen stays empty and this fails as well.
        EXPECT_TRUE(chosen.startsWith(QStringLiteral("cou").left(typed))) << chosen.toStdString();
        // The choice must follow the indent directly, which shows that the typed prefix was
        // replaced: "cocount" would not match for "count", nor does the declaration, where "int"
        // comes first.
        EXPECT_NE(document->textRange(0, -1).find("\n    " + chosen.toStdString()), std::string::npos)
            << document->textRange(0, -1);

        // A snippet's trigger before the caret expands to its template.
        const int64_t line = document->positionFromLine(document->lineCount() - 1);
        document->insertString(line, "main");
        editor->moveCaretTo(SelectionPosition(line + 4), 0);
        EXPECT_TRUE(view.canExpandSnippet());
        view.expandSnippet();
        // The code above says main(void), so this text can only come from the template.
        EXPECT_NE(document->textRange(0, -1).find("int main(int argc, char** argv)\n{"), std::string::npos)
            << document->textRange(0, -1);

        // The bracket that closes the one after the caret is shown.
        const int64_t open = static_cast<int64_t>(code.indexOf('('));
        editor->moveCaretTo(SelectionPosition(open), 0);
        EXPECT_TRUE(waitFor([&] {
            // Asked again on every round, so the highlight is worked out anew as the document's
            // passes advance.
            view.updatePairHighlight();
            const auto regions = editor->pairHighlightRegions();
            return regions.size() == 2 && regions[1].first == open + 5;
        }));
    }
    LayoutFactory::install(previous);
}

// Where the shipped languages offer completion: in code, and neither in
// comments nor in strings, whichever scope the rule set's cache met first.
// Each "^" marks a caret; "y" or "n" in offered says whether a list is wanted
// there. Every text is asked twice, forwards and backwards, with a fresh
// language each time, so either order of first queries fills the cache.
TEST(ShippedLanguages, CompletionAndSnippetsStayOutOfCommentsAndStrings)
{
    struct Case {
        const char* name;
        const char* scope;
        const char* code;
        const char* offered;
    };
    const Case cases[] = {
        {"c", "source.c",
         "int main(void)\n{\n    int whale = 0;\n    whi^\n    // whi^\n    /* whi^ */\n    puts(\"a whi^\");\n}\n",
         "ynnn"},
        {"cpp", "source.cpp",
         "int main()\n{\n    int whale = 0;\n    whi^\n    // whi^\n    /* whi^ */\n    auto s = \"a whi^\";\n}\n",
         "ynnn"},
        {"python", "source.python", "whale = 0\nwhi^\n# whi^\ns = 'a whi^'\n", "ynn"},
        {"javascript", "source.js", "let whale = 0;\nwhi^\n// whi^\nlet s = 'a whi^';\n", "ynn"},
        {"shell", "source.shell", "whale=0\nwhi^\n# whi^\necho \"a whi^\"\n", "ynn"},
        {"css", "source.css", "a { col^ }\n/* col^ */\n", "yn"},
    };
    for (const Case& c : cases) {
        QByteArray code = c.code;
        std::vector<int64_t> carets;
        // Each mark is removed as soon as it is found, so the offsets recorded fit the stripped
        // text. In the css case the carets are 7 and 16; the second mark stood at 17 before the
        // first was taken out.
        for (int at = code.indexOf('^'); at >= 0; at = code.indexOf('^')) {
            carets.push_back(at);
            code.remove(at, 1);
        }
        // Guards the indexing of offered below: one letter for each mark.
        ASSERT_EQ(carets.size(), qstrlen(c.offered)) << c.name;
        for (const bool backwards : {false, true}) {
            FeatureFixture fixture;
            const auto language = shippedLanguage(fixture, c.name, c.scope);
            auto document = std::make_shared<Document>();
            document->insertBytes(0, code.constData(), code.size());
            document->setLanguage(language.get());
            auto* engine = dynamic_cast<DocumentComplete*>(document->completeEngine());
            ASSERT_TRUE(engine) << c.name;
            // Both passes must reach the end first, or a missing list could merely mean unfinished
            // styling.
            ASSERT_TRUE(waitFor([&] {
                return document->styledEnd() == document->length() && engine->progress() == document->length();
            })) << c.name;
            for (size_t k = 0; k < carets.size(); ++k) {
                // With four carets the backward run asks 3, 2, 1, 0; the expected letter is looked
                // up by the same index, so it stays with its caret.
                const size_t i = backwards ? carets.size() - 1 - k : k;
                const bool wanted = c.offered[i] == 'y';
                EXPECT_EQ(engine->completionList(carets[i]) != nullptr, wanted)
                    << c.name << " list at " << carets[i] << (backwards ? " backwards" : "");
                // Snippets are checked only where nothing is wanted. A caret in code need not have
                // any, as css ships none.
                if (!wanted) {
                    EXPECT_FALSE(engine->snippetList(carets[i], false))
                        << c.name << " snippets at " << carets[i] << (backwards ? " backwards" : "");
                }
            }
        }
    }
}

} // namespace test_ShippedLanguagesTest
