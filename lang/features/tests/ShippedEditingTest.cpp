// Editing commands on files of the shipped languages, as a person gives them
// in an editor tab: comments found by what the shipped grammars call a
// comment, Enter after a line that opens a block, paste, snippets and Auto
// Format where indentation is the structure, and Tab with a selection of
// lines or in a snippet whose field shows a completion list, through the
// shipped key map.
#include "ShippedEditorTab.h"

#include "kit/ActionEngine.h"

#include "text/document/LanguageEngine.h"
#include "text/editor/Selection.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace test_ShippedEditingTest {

class ShippedEditing : public ShippedEditorTab {
protected:
    // The file in a shown tab with the keyboard focus, its text styled to the end.
    EditorView* openFocused(const QString& name, const QByteArray& code)
    {
        main_->show();
        QApplication::setActiveWindow(main_);
        EditorView* view = openFile(name, code);
        if (!view)
            return nullptr;
        const Document* document = view->edit()->editor()->document();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }, 10000));
        // The indentation pass follows the lexer: Enter would not wait for it long on a busy machine.
        const LanguageEngine* indent = document->indentEngine();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !indent || indent->progress() >= document->length(); }, 10000));
        // The tab closed before may hand its focus on late on a busy machine:
        // ask again until the text has it. Keys sent to no widget would abort
        // the whole program, so a focus that never comes fails the case.
        const bool focused = TestSupport::waitUntil([&] {
            if (!view->edit()->hasFocus()) {
                QApplication::setActiveWindow(main_);
                view->edit()->setFocus();
            }
            return view->edit()->hasFocus();
        });
        EXPECT_TRUE(focused) << name.toStdString();
        return focused ? view : nullptr;
    }

    static std::string text(EditorView* view)
    {
        const Document* document = view->edit()->editor()->document();
        return document->textRange(0, document->length());
    }

    static void key(Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), key, text, modifiers);
    }

    // Tab once the completion list shows, as in the completion tests: the
    // main window is made active again, which the offscreen list took.
    bool tabWhenTheListShows(EditorView* view)
    {
        QDeadlineTimer deadline(20000);
        while (!view->isAutoCompleteVisible() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        if (!view->isAutoCompleteVisible())
            return false;
        QApplication::setActiveWindow(main_);
        view->edit()->setFocus();
        key(Qt::Key_Tab, QStringLiteral("\t"));
        return true;
    }
};

// Comment and Uncomment tell comments by the grammar's scopes: a line comment
// is taken away, a comment sign inside a string is not one, and a selection
// that holds a comment gets line comments, never a block comment around it.
TEST_F(ShippedEditing, CommentsAreThoseTheShippedGrammarsFind)
{
    struct Case {
        const char* file;
        const char* code;
        int anchor;
        int caret;
        bool comment; // else uncomment
        const char* expected;
    };
    const Case cases[] = {
        {"a.c", "int a = 1; /* note */ int b;\n", 8, 26, true, "//int a = 1; /* note */ int b;\n"},
        {"a.c", "int a = 1; int b;\n", 8, 16, true, "int a = /*1; int b*/;\n"},
        {"a.c", "// x = 1;\nint y;\n", 0, 0, false, " x = 1;\nint y;\n"},
        {"a.cpp", "int a = 1; /* note */ int b;\n", 8, 26, true, "//int a = 1; /* note */ int b;\n"},
        {"a.cpp", "/* a */ int b;\n", 0, 7, false, " a  int b;\n"},
        {"a.cpp", "auto s = \"// no\";\n", 0, 0, false, "auto s = \"// no\";\n"},
        {"a.py", "# a = 1\n", 0, 0, false, " a = 1\n"},
        {"a.py", "if a:\n    # b = 2\n    c = 3\n", 6, 27, false, "if a:\n     b = 2\n    c = 3\n"},
        {"a.py", "s = '# no'\n", 0, 0, false, "s = '# no'\n"},
        {"a.sh", "# echo hi\n", 0, 0, false, " echo hi\n"},
        {"a.sh", "echo '# no'\n", 0, 0, false, "echo '# no'\n"},
        {"a.html", "<p><!--x--></p>\n", 3, 11, false, "<p>x</p>\n"},
        {"a.html", "<p>a <!--b--> c</p>\n", 3, 15, true, "<p><!--a--> <!--b--> <!--c--></p>\n"},
        {"a.html", "<p>a b</p>\n", 3, 6, true, "<p><!--a b--></p>\n"},
    };
    for (const Case& c : cases) {
        EditorView* view = openFocused(QString::fromLatin1(c.file), c.code);
        ASSERT_NE(view, nullptr);
        view->setSelection(c.anchor, c.caret);
        if (c.comment)
            view->comment();
        else
            view->uncomment();
        EXPECT_EQ(text(view), c.expected) << c.file << ": " << c.code;
        view->close(true);
    }
}

// Toggle Comment (Ctrl+/, the shipped action) takes comments away only where
// every line it touches is one: a selection of code and comments, or of a
// script's first line, gets comments on every line. A language with only
// block comments wraps the line the caret stands on, and unwraps it again.
TEST_F(ShippedEditing, ToggleCommentTakesCommentsAwayOnlyWhereEveryLineIsOne)
{
    struct Case {
        const char* file;
        const char* code;
        int anchor;
        int caret; // -1: the end of the text
        const char* expected;
    };
    const Case cases[] = {
        {"a.py", "# note\nx = 1\n", 0, -1, "## note\n#x = 1\n"},
        {"a.py", "#a\n\n#b\n", 0, -1, "a\n\nb\n"},
        {"a.py", "x = 1\n", 2, 2, "#x = 1\n"},
        {"a.py", "    #x = 1\n", 6, 6, "    x = 1\n"},
        {"a.sh", "#!/bin/sh\necho hi\n# old\n", 0, -1, "##!/bin/sh\n#echo hi\n## old\n"},
        {"a.c", "int a;\n// b\n", 0, -1, "//int a;\n//// b\n"},
        {"a.html", "<p>x</p>\n", 2, 2, "<!--<p>x</p>-->\n"},
        {"a.html", "  <!--<p>x</p>-->\n", 8, 8, "  <p>x</p>\n"},
        {"a.html", "<!--<p>x</p>-->\n", 4, 12, "<p>x</p>\n"},
        {"a.css", "a { b: c; }\n", 0, 0, "/*a { b: c; }*/\n"},
    };
    QAction* toggle = main_->actionEngine()->findOrCreateAction("Edit.ToggleComment");
    for (const Case& c : cases) {
        EditorView* view = openFocused(QString::fromLatin1(c.file), c.code);
        ASSERT_NE(view, nullptr);
        view->setSelection(c.anchor, c.caret < 0 ? static_cast<int>(strlen(c.code)) : c.caret);
        toggle->trigger();
        EXPECT_EQ(text(view), c.expected) << c.file << ": " << c.code;
        view->close(true);
    }
    // A caret on each of two lines: each line is wrapped, and unwrapped again.
    const QByteArray twoLines = "<p>a</p>\n<p>b</p>\n";
    EditorView* view = openFocused(QStringLiteral("m.html"), twoLines);
    ASSERT_NE(view, nullptr);
    view->setSelection(1, 1);
    view->edit()->editor()->selection().addRange(SelectionRange(10));
    toggle->trigger();
    EXPECT_EQ(text(view), "<!--<p>a</p>-->\n<!--<p>b</p>-->\n");
    // Uncomment reads the comments from the lexer, as a person's next key would find them.
    const Document* document = view->edit()->editor()->document();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }, 10000));
    toggle->trigger();
    EXPECT_EQ(text(view), twoLines.toStdString());
    view->close(true);
}

// Inside HTML's script and style elements the commands use the markers of
// the language there, and the toggle takes away what it put in.
TEST_F(ShippedEditing, CommentsInScriptAndStyleUseTheEmbeddedLanguagesMarkers)
{
    enum Command { Toggle, Comment, Uncomment };
    struct Case {
        const char* script; // the element's one line
        const char* style;
        Command command;
        bool inStyle;
        int anchor; // from the line's start
        int caret;
        const char* expected; // the line afterwards
    };
    const Case cases[] = {
        {"  var a = 1;", "  p { color: red; }", Toggle, false, 4, 4, "  //var a = 1;"},
        {"var a = 1;", "p { color: red; }", Toggle, false, 0, 0, "//var a = 1;"},
        {"  var a = 1;", "  p { color: red; }", Toggle, true, 4, 4, "  /*p { color: red; }*/"},
        {"  var a = 1;", "  p { color: red; }", Comment, false, 0, 13, "  //var a = 1;"},
        {"  //var a = 1;", "  p { color: red; }", Uncomment, false, 5, 5, "  var a = 1;"},
        {"  var a = 1;", "  /*p { color: red; }*/", Uncomment, true, 2, 23, "  p { color: red; }"},
        {"  var a = 1;", "  p { color: red; }", Comment, true, 6, 17, "  p { /*color: red;*/ }"},
        {"  var a = 1;", "  p { color: red; }", Comment, true, 4, 4, "  /*p { color: red; }*/"},
    };
    QAction* toggle = main_->actionEngine()->findOrCreateAction("Edit.ToggleComment");
    for (const Case& c : cases) {
        const QByteArray before = QByteArray("<p>x</p>\n<script>\n") + c.script + "\n</script>\n<style>\n" + c.style +
                                  "\n</style>\n";
        const int line = before.indexOf(c.inStyle ? c.style : c.script);
        QByteArray after = before;
        after.replace(line, static_cast<int>(strlen(c.inStyle ? c.style : c.script)), c.expected);
        EditorView* view = openFocused(QStringLiteral("page.html"), before);
        ASSERT_NE(view, nullptr);
        view->setSelection(line + c.anchor, line + c.caret);
        if (c.command == Toggle)
            toggle->trigger();
        else if (c.command == Comment)
            view->comment();
        else
            view->uncomment();
        EXPECT_EQ(text(view), after.toStdString()) << c.expected;
        if (c.command == Toggle) {
            const Document* document = view->edit()->editor()->document();
            EXPECT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }, 10000));
            toggle->trigger();
            EXPECT_EQ(text(view), before.toStdString()) << "again: " << c.expected;
        }
        view->close(true);
    }
}

// Block comments do not nest. With only block markers, Toggle Comment takes
// away the one comment a caret or selection stands in, or the comments of a
// selection that holds nothing else; any other selection gets its code
// wrapped around the comments it holds, which stay whole.
TEST_F(ShippedEditing, ToggleCommentOnBlockCommentsNeverNestsThem)
{
    struct Case {
        const char* file;
        const char* code;
        int anchor;
        int caret; // -1: the end of the text
        const char* expected;
    };
    const Case cases[] = {
        {"a.css", "a { }\n/* b { } */\nc { }\n", 0, -1, "/*a { }*/\n/* b { } */\n/*c { }*/\n"},
        {"a.css", "/*a*/\n\n/*b*/\n", 0, -1, "a\n\nb\n"},
        {"a.css", "/*a {\n  b: c;\n}*/\nd { }\n", 8, 8, "a {\n  b: c;\n}\nd { }\n"},
        {"a.css", "/* a */ b { }\n", 3, 4, " a  b { }\n"},
        {"a.css", "b { } /* c */\n", 1, 1, "/*b { }*/ /* c */\n"},
        {"a.html", "<p>a</p>\n<!--<p>b</p>-->\n", 0, -1, "<!--<p>a</p>-->\n<!--<p>b</p>-->\n"},
        {"a.html", "<!--a--> <!--b-->\n", 0, -1, "a b\n"},
        {"a.html", "<!--a--><!--b-->\n", 5, 5, "a<!--b-->\n"},
        // One-line <style> and <script>: the embedded stretch alone.
        {"a.html", "<style>a { }</style>\n", 9, 9, "<style>/*a { }*/</style>\n"},
        {"a.html", "<style>/*a { }*/</style>\n", 11, 11, "<style>a { }</style>\n"},
        {"a.html", "<p><script>var a = 1;</script></p>\n", 14, 14, "<p><script>/*var a = 1;*/</script></p>\n"},
        {"a.html", "<script>/*var a = 1;*/</script>\n", 12, 12, "<script>var a = 1;</script>\n"},
    };
    QAction* toggle = main_->actionEngine()->findOrCreateAction("Edit.ToggleComment");
    for (const Case& c : cases) {
        EditorView* view = openFocused(QString::fromLatin1(c.file), c.code);
        ASSERT_NE(view, nullptr);
        view->setSelection(c.anchor, c.caret < 0 ? static_cast<int>(strlen(c.code)) : c.caret);
        toggle->trigger();
        EXPECT_EQ(text(view), c.expected) << c.file << ": " << c.code;
        view->close(true);
    }
    // Toggled again at once, code wrapped around comments loses only the
    // markers the toggle put in; the comments that were there stay.
    for (const auto& [file, code] : {std::pair{"w.css", "a { color: red; /* x */ top: 0 }\n"},
                                     std::pair{"w.xml", "<a>\n<!-- note -->\n<b x=\"1\"/>\n<c/> <!-- tail -->\n</a>\n"}}) {
        EditorView* view = openFocused(QString::fromLatin1(file), code);
        ASSERT_NE(view, nullptr);
        const Document* document = view->edit()->editor()->document();
        view->setSelection(0, static_cast<int>(strlen(code)));
        toggle->trigger();
        EXPECT_NE(text(view), code);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }, 10000));
        const std::string wrapped = text(view);
        const SelectionRange wrappedRange = view->edit()->editor()->selection().mainRange();
        // Comment has nothing left to wrap there and changes nothing.
        view->comment();
        toggle->trigger();
        EXPECT_EQ(text(view), code) << file;
        // Taking the markers away is a step of its own, and undo and redo
        // that lead back to the wrapped text know it again; Uncomment takes
        // away what the toggle does.
        Editor* editor = view->edit()->editor();
        editor->undo();
        EXPECT_EQ(text(view), wrapped) << file;
        toggle->trigger();
        EXPECT_EQ(text(view), code) << file;
        editor->undo();
        editor->undo();
        EXPECT_EQ(text(view), code) << file;
        editor->redo();
        EXPECT_EQ(text(view), wrapped) << file;
        view->setSelection(static_cast<int>(wrappedRange.startPosition()), static_cast<int>(wrappedRange.endPosition()));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }, 10000));
        view->uncomment();
        EXPECT_EQ(text(view), code) << file;
        view->close(true);
    }
    // After a change, or with the selection moved, the text decides: a
    // selection of comments only loses every marker, one inside a comment
    // that comment's.
    for (const bool typed : {true, false}) {
        const char* code = "a { color: red; /* x */ top: 0 }\n";
        EditorView* view = openFocused(QStringLiteral("d.css"), code);
        ASSERT_NE(view, nullptr);
        const Document* document = view->edit()->editor()->document();
        const int length = static_cast<int>(strlen(code));
        view->setSelection(0, length);
        toggle->trigger();
        const int wrapped = static_cast<int>(text(view).size());
        if (typed) {
            view->gotoPosition(wrapped);
            key(Qt::Key_Return, QStringLiteral("\r"));
        }
        EXPECT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }, 10000));
        view->setSelection(0, typed ? wrapped : 5);
        toggle->trigger();
        EXPECT_EQ(text(view), typed ? "a { color: red;  x  top: 0 }\n\n" : "a { color: red; /* x */ /*top: 0 }*/\n")
            << (typed ? "typed" : "moved");
        view->close(true);
    }
    // Uncomment of a stretch that is not one just wrapped takes away the
    // markers of every comment in it, never half a comment.
    {
        const char* code = "/*a { color: red;*/ /* x */ /*top: 0 }*/\n";
        EditorView* view = openFocused(QStringLiteral("u.css"), code);
        ASSERT_NE(view, nullptr);
        const Document* document = view->edit()->editor()->document();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }, 10000));
        view->setSelection(0, static_cast<int>(strlen(code)));
        view->uncomment();
        EXPECT_EQ(text(view), "a { color: red;  x  top: 0 }\n");
        view->close(true);
    }
    // A caret on each of two lines of plain code: both wrapped, then unwrapped.
    const QByteArray twoLines = "a { }\nb { }\n";
    EditorView* view = openFocused(QStringLiteral("m.css"), twoLines);
    ASSERT_NE(view, nullptr);
    view->setSelection(1, 1);
    view->edit()->editor()->selection().addRange(SelectionRange(7));
    toggle->trigger();
    EXPECT_EQ(text(view), "/*a { }*/\n/*b { }*/\n");
    const Document* document = view->edit()->editor()->document();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }, 10000));
    toggle->trigger();
    EXPECT_EQ(text(view), twoLines.toStdString());
    view->close(true);
}

// Join Lines joins at every caret and selection, as one undo step.
TEST_F(ShippedEditing, JoinLinesJoinsAtEveryCaret)
{
    const char* code = "a\nb\nc\nd\ne\nf\ng\n";
    EditorView* view = openFocused(QStringLiteral("j.txt"), code);
    ASSERT_NE(view, nullptr);
    Editor* editor = view->edit()->editor();
    view->setSelection(0, 0);
    editor->selection().addRange(SelectionRange(6));
    editor->selection().addRange(SelectionRange(9, 11, SelectionRange::StreamSelection));
    main_->actionEngine()->findOrCreateAction("Edit.JoinLines")->trigger();
    EXPECT_EQ(text(view), "a b\nc\nd e f\ng\n");
    editor->undo();
    EXPECT_EQ(text(view), code);
    view->close(true);
}

// Comment in a language of block markers only wraps what the toggle would:
// a caret's line, the code around the comments a selection holds; a
// selection inside a comment stays as it is.
TEST_F(ShippedEditing, CommentWithBlockMarkersOnlyNeverNestsThem)
{
    struct Case {
        const char* file;
        const char* code;
        int anchor;
        int caret; // -1: the end of the text
        const char* expected;
    };
    const Case cases[] = {
        {"a.css", "a { }\n", 2, 2, "/*a { }*/\n"},
        {"a.css", "a { }\n/* b { } */\nc { }\n", 0, -1, "/*a { }*/\n/* b { } */\n/*c { }*/\n"},
        {"a.css", "/* a { } */\n", 4, 5, "/* a { } */\n"},
        {"a.html", "<p>a</p>\n", 3, 3, "<!--<p>a</p>-->\n"},
    };
    for (const Case& c : cases) {
        EditorView* view = openFocused(QString::fromLatin1(c.file), c.code);
        ASSERT_NE(view, nullptr);
        view->setSelection(c.anchor, c.caret < 0 ? static_cast<int>(strlen(c.code)) : c.caret);
        view->comment();
        EXPECT_EQ(text(view), c.expected) << c.file << ": " << c.code;
        view->close(true);
    }
}

// Enter after a line that opens a block starts the new line one level deeper
// (four columns), after any other line where that line stands; text that
// Enter carries down from such a line starts the block.
TEST_F(ShippedEditing, EnterAfterABlockOpenerIndentsTheNewLine)
{
    struct Case {
        const char* file;
        const char* code;
        const char* caretAfter; // the first occurrence of this text
        const char* typed;      // after the Enter
        const char* expected;
    };
    const Case cases[] = {
        {"a.py", "if a:\n    pass\n", "if a:", "x", "if a:\n    x\n    pass\n"},
        {"b.py", "class A:  # note\n", "note", "x", "class A:  # note\n    x\n"},
        {"c.py", "def f(x):\n    if x:\n        return 1\n", "if x:", "y", "def f(x):\n    if x:\n        y\n        return 1\n"},
        {"d.py", "def f(x):\n    y = 1\n", "y = 1", "z", "def f(x):\n    y = 1\n    z\n"},
        {"e.py", "s = 'a:'\n", "'a:'", "y", "s = 'a:'\ny\n"},
        {"f.py", "def f(a):\n    if a: return 1\n", "if a:", "", "def f(a):\n    if a:\n        return 1\n"},
        {"a.sh", "if true; then\nfi\n", "then", "x", "if true; then\n    x\nfi\n"},
        {"b.sh", "for f in *; do\ndone\n", "do", "x", "for f in *; do\n    x\ndone\n"},
        {"c.sh", "f() {\n}\n", "{", "x", "f() {\n    x\n}\n"},
        {"d.sh", "if true; then\n    echo a\n", "echo a", "x", "if true; then\n    echo a\n    x\n"},
        {"a.yaml", "a:\n", "a:", "b: 1", "a:\n    b: 1\n"},
        {"b.yaml", "a:\n    b: 1\n", "b: 1", "c: 2", "a:\n    b: 1\n    c: 2\n"},
        {"c.yaml", "text: |\n", "|", "x", "text: |\n    x\n"},
        {"d.yaml", "url: 'http://x'\n", "'http://x'", "y", "url: 'http://x'\ny\n"},
        {"a.toml", "a = [\n]\n", "[", "1,", "a = [\n    1,\n]\n"},
        {"b.toml", "[table]\nkey = 1\n", "[table]", "x", "[table]\nx\nkey = 1\n"},
        {"a.md", "- item\n", "item", "x", "- item\nx\n"},
        {"b.md", "    code\n    more\n", "more", "x", "    code\n    more\n    x\n"},
        {"a.ini", "[s]\n    k = v\n    l = w\n", "w", "x", "[s]\n    k = v\n    l = w\n    x\n"},
    };
    for (const Case& c : cases) {
        EditorView* view = openFocused(QString::fromLatin1(c.file), c.code);
        ASSERT_NE(view, nullptr);
        view->gotoPosition(static_cast<qlonglong>(QByteArray(c.code).indexOf(c.caretAfter) + qstrlen(c.caretAfter)));
        key(Qt::Key_Return, QStringLiteral("\r"));
        // The new line's indentation follows from the event loop, as between two keys.
        const QByteArray expected(c.expected);
        const int newLine = expected.left(QByteArray(c.code).indexOf(c.caretAfter)).count('\n') + 1;
        const QByteArray line = expected.split('\n').value(newLine);
        int indent = 0;
        while (indent < line.size() && line.at(indent) == ' ')
            ++indent;
        // Text carried down by Enter is placed in blanks, an empty line in virtual space.
        // A busy machine can hold the indentation pass for seconds; only a
        // lost indentation runs out the default wait.
        const Document* document = view->edit()->editor()->document();
        const bool indented = TestSupport::waitUntil([&] {
            const SelectionPosition caret = view->edit()->editor()->selection().mainCaret();
            const int64_t lineStart = document->positionFromLine(document->lineFromPosition(caret.position()));
            return caret.position() - lineStart + caret.virtualSpace() == indent;
        });
        EXPECT_TRUE(indented) << c.file << ": the new line was not indented to " << indent;
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
        QCoreApplication::processEvents();
        // A file without indented lines is indented with tabs (four columns wide).
        EXPECT_EQ(QString::fromStdString(text(view)).replace(QLatin1Char('\t'), QStringLiteral("    ")).toStdString(),
                  c.expected)
            << c.file << " " << c.code;
        view->close(true);
    }
}

// Where indentation is the structure (Python, YAML), pasted lines keep the
// indentation they came with: rules that only know where blocks open would
// move them into the block above. C's pasted lines still take the widths
// its braces give them.
TEST_F(ShippedEditing, PasteKeepsTheBlocksOfTextWhereIndentationIsStructure)
{
    struct Case {
        const char* file;
        const char* code;
        const char* caretAfter; // the first occurrence of this text
        const char* pasted;
        const char* expected;
    };
    const Case cases[] = {
        {"p.py", "import os\nif a:\n    b = 1\n", "b = 1\n", "def g():\n    return 2\nx = 2\n",
         "import os\nif a:\n    b = 1\ndef g():\n    return 2\nx = 2\n"},
        {"q.py", "import os\n\nif a:\n    b = 1\n", "import os\n", "def g():\n    return 2\nx = 2",
         "import os\ndef g():\n    return 2\nx = 2\nif a:\n    b = 1\n"},
        {"y.yaml", "top:\n  key: 0\n", "key: 0\n", "a:\n  b: 1\nc: 2\n", "top:\n  key: 0\na:\n  b: 1\nc: 2\n"},
        // Into an indented line: the pasted lines keep their shape at the
        // indentation the first one stands in.
        {"r.py", "def f():\n    a = 1\n    ", "a = 1\n    ", "x = 1\ny = 2\n",
         "def f():\n    a = 1\n    x = 1\n    y = 2\n    "},
        {"s.py", "def f():\n    ", "():\n    ", "if x:\n    y = 2\n\nz = 3\n",
         "def f():\n    if x:\n        y = 2\n\n    z = 3\n    "},
        {"t.py", "if a:\n    b = ", "b = ", "f(\n    1)", "if a:\n    b = f(\n        1)"},
        {"z.yaml", "a:\n  b: 1\n  ", "b: 1\n  ", "c: 2\nd: 3\n", "a:\n  b: 1\n  c: 2\n  d: 3\n  "},
        {"c.c", "int main(void)\n{\n    g();\n}\n", "g();\n", "if (a) {\nb();\n}\n",
         "int main(void)\n{\n    g();\n    if (a) {\n        b();\n    }\n}\n"},
    };
    for (const Case& c : cases) {
        EditorView* view = openFocused(QString::fromLatin1(c.file), c.code);
        ASSERT_NE(view, nullptr);
        view->gotoPosition(static_cast<qlonglong>(QByteArray(c.code).indexOf(c.caretAfter) + qstrlen(c.caretAfter)));
        QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        view->paste();
        QCoreApplication::processEvents();
        EXPECT_EQ(text(view), c.expected) << c.file << " " << c.code;
        // The lines moved into place are part of the paste's undo step.
        view->edit()->editor()->undo();
        EXPECT_EQ(text(view), c.code) << c.file << " " << c.code;
        view->close(true);
    }
}

// YAML takes no tab in its indentation: a new line there is indented with
// spaces even where the file has no indented line to follow.
TEST_F(ShippedEditing, YamlIsIndentedWithSpaces)
{
    EditorView* view = openFocused(QStringLiteral("n.yaml"), "top:\n");
    ASSERT_NE(view, nullptr);
    view->gotoPosition(4);
    key(Qt::Key_Return, QStringLiteral("\r"));
    const Document* document = view->edit()->editor()->document();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const SelectionPosition caret = view->edit()->editor()->selection().mainCaret();
        return caret.position() - document->positionFromLine(1) + caret.virtualSpace() == 4;
    }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    EXPECT_EQ(text(view), "top:\n    x\n");
    view->close(true);
}

// Enter leaves the caret in the new line's indentation, where no blank is
// written yet: lines pasted there take that indentation too.
TEST_F(ShippedEditing, LinesPastedAfterEnterTakeTheNewLinesIndentation)
{
    const struct {
        const char* file;
        const char* code;
        const char* lineEnd; // Enter after the first occurrence of this text
        int indent;          // the new line's, in columns
        const char* pasted;
        const char* expected; // tabs read as four columns
    } cases[] = {
        {"e.py", "def f():\n    pass\n", "def f():", 4, "x = 1\ny = 2", "def f():\n    x = 1\n    y = 2\n    pass\n"},
        {"e.yaml", "a:\n  b: 1\n", "b: 1", 2, "c: 2\nd: 3", "a:\n  b: 1\n  c: 2\n  d: 3\n"},
    };
    for (const auto& c : cases) {
        EditorView* view = openFocused(QString::fromLatin1(c.file), c.code);
        ASSERT_NE(view, nullptr);
        view->gotoPosition(static_cast<qlonglong>(QByteArray(c.code).indexOf(c.lineEnd) + qstrlen(c.lineEnd)));
        key(Qt::Key_Return, QStringLiteral("\r"));
        // The new line's indentation follows from the event loop, as between two keys.
        const Document* document = view->edit()->editor()->document();
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            const SelectionPosition caret = view->edit()->editor()->selection().mainCaret();
            const int64_t lineStart = document->positionFromLine(document->lineFromPosition(caret.position()));
            return caret.position() - lineStart + caret.virtualSpace() == c.indent;
        })) << c.file;
        QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        view->paste();
        QCoreApplication::processEvents();
        EXPECT_EQ(QString::fromStdString(text(view)).replace(QLatin1Char('\t'), QStringLiteral("    ")).toStdString(),
                  c.expected)
            << c.file;
        view->close(true);
    }
}

// A snippet taken at the left edge after an indented block starts a new
// statement there, whether Tab expands it or the completion list commits it.
TEST_F(ShippedEditing, SnippetAtTheLeftEdgeStaysOutOfTheBlockAbove)
{
    const QByteArray code = "class A:\n    def f(self):\n        return 1\n";
    const std::string expected = "class A:\n    def f(self):\n        return 1\ndef name():\n    pass";
    for (const bool fromList : {false, true}) {
        EditorView* view = openFocused(fromList ? QStringLiteral("l.py") : QStringLiteral("t.py"), code + "def");
        ASSERT_NE(view, nullptr);
        view->gotoPosition(code.size() + 3);
        if (fromList) {
            view->setSelection(code.size(), code.size() + 3);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("def"));
            ASSERT_TRUE(tabWhenTheListShows(view)) << text(view);
        } else {
            ASSERT_TRUE(view->expandSnippet());
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(QString::fromStdString(text(view)).replace(QLatin1Char('\t'), QStringLiteral("    ")).toStdString(),
                  expected)
            << (fromList ? "list" : "Tab");
        view->close(true);
    }
}

// Auto Format over the whole of a file whose indentation is its structure,
// or the text of its strings and here-documents, changes nothing: no line,
// docstring text included, goes to another block.
TEST_F(ShippedEditing, AutoFormatLeavesIndentationThatMeansSomething)
{
    struct Case {
        const char* file;
        const char* code;
    };
    const Case cases[] = {
        {"w.py", "import re\n"
                 "\n"
                 "\n"
                 "def wrap(text, width=70):\n"
                 "    \"\"\"Wrap a paragraph.\n"
                 "\n"
                 "    Lines are at most width long:\n"
                 "        wrap('a b', 1) -> ['a', 'b']\n"
                 "    \"\"\"\n"
                 "    words = re.split(r'\\s+', text.strip())\n"
                 "    lines, line = [], ''\n"
                 "    for word in words:\n"
                 "        if len(line) + len(word) >= width:\n"
                 "            lines.append(line)\n"
                 "            line = word\n"
                 "        else:\n"
                 "            line = (line + ' ' +\n"
                 "                    word).strip()\n"
                 "    if line:\n"
                 "        lines.append(line)\n"
                 "    return lines\n"
                 "\n"
                 "\n"
                 "class Wrapper:\n"
                 "    def __init__(self, width):\n"
                 "        self.width = width\n"
                 "\n"
                 "    def fill(self, text):\n"
                 "        return '\\n'.join(wrap(text, self.width))\n"},
        {"w.yaml", "jobs:\n  build:\n    steps:\n      - run: make\n        env:\n          CC: gcc\n    name: b\n"
                   "on: push\nscript: |\n  make\n    indented\n"},
        {"h.sh", "if true; then\n    cat <<EOF\nhello\n  there\nEOF\n    echo \"a\nb\"\nfi\n"},
        {"m.toml", "[a]\ns = \"\"\"\nline\n  more\n\"\"\"\nx = [\n    1,\n]\n"},
    };
    for (const Case& c : cases) {
        EditorView* view = openFocused(QString::fromLatin1(c.file), c.code);
        ASSERT_NE(view, nullptr);
        view->selectAll();
        key(Qt::Key_I, QString(), Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(text(view), c.code) << c.file;
        view->close(true);
    }
}

// Tab with a selection over several lines indents those lines and keeps them
// selected, as Shift+Tab unindents them; within one line Tab still puts a tab
// in place of the selected text.
TEST_F(ShippedEditing, TabIndentsTheSelectedLines)
{
    EditorView* view = openFocused(QStringLiteral("t.c"), "int a;\nint b;\nint c;\n");
    ASSERT_NE(view, nullptr);
    Document* document = view->edit()->editor()->document();
    const auto indents = [document] {
        return std::vector<int64_t>{document->lineIndentation(0), document->lineIndentation(1),
                                    document->lineIndentation(2)};
    };
    view->setSelection(2, 10);
    key(Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(indents(), (std::vector<int64_t>{4, 4, 0})) << text(view);
    EXPECT_TRUE(view->selectionText().startsWith(QStringLiteral("t a;\n"))) << view->selectionText().toStdString();
    EXPECT_TRUE(view->selectionText().endsWith(QStringLiteral("int"))) << view->selectionText().toStdString();
    key(Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_EQ(indents(), (std::vector<int64_t>{8, 8, 0})) << text(view);
    key(Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    EXPECT_EQ(indents(), (std::vector<int64_t>{4, 4, 0})) << text(view);
    // A selection inside a line: the tab takes its place.
    const int64_t b = static_cast<int64_t>(text(view).find("b;"));
    view->setSelection(b, b + 1);
    key(Qt::Key_Tab, QStringLiteral("\t"));
    const std::string after = text(view);
    EXPECT_EQ(after.find("b;"), std::string::npos) << after;
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 3) << after;
    EXPECT_EQ(document->lineIndentation(2), 0) << after;
    view->close(true);
}

// In a snippet's field Tab goes to the next field, also while a completion
// list shows for what was typed there: the typed text is the field's.
TEST_F(ShippedEditing, TabInASnippetFieldGoesToTheNextFieldOverTheList)
{
    EditorView* view = openFocused(QStringLiteral("s.py"), "x = 1\ndef\n");
    ASSERT_NE(view, nullptr);
    view->gotoPosition(9);
    ASSERT_TRUE(view->expandSnippet());
    ASSERT_TRUE(view->isSnippetMode());
    ASSERT_EQ(view->selectionText(), QStringLiteral("name"));
    key(Qt::Key_F, QStringLiteral("f"));
    key(Qt::Key_N, QStringLiteral("n"));
    ASSERT_TRUE(tabWhenTheListShows(view)) << text(view);
    EXPECT_EQ(text(view).substr(0, 15), "x = 1\ndef fn():") << text(view);
    EXPECT_FALSE(view->isAutoCompleteVisible());
    // The caret is in the second field, between the brackets.
    EXPECT_EQ(view->edit()->editor()->selection().mainCaret().position(), 13) << text(view);
    view->close(true);
}

} // namespace test_ShippedEditingTest
