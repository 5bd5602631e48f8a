// Folds, Auto Format and indentation while typing, as a person reaches them: a
// C file opened in an editor tab of the program's main window, with the shipped
// settings, actions, menus and language folder; the fold margin is clicked with
// the mouse, the commands run from the window's actions and menus, and keys go
// through the window's key map.
#include "ShippedEditorTab.h"

#include "app/CGlobalConfig.h"
#include "app/SpinLock.h"
#include "app/SuperApplication.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "editor/FileReader.h"
#include "kit/KitPrompts.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/editor/Editor.h"
#include "text/editor/Selection.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace test_EditorTabFoldTest {

class EditorTabFold : public ShippedEditorTab {};

void click(QWidget* widget, const QPoint& point)
{
    QMouseEvent press(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// How many pixels of the row's strip of the image differ from its first pixel.
int markedPixels(const QImage& image, int left, int right, int top, int bottom)
{
    const QRgb ground = image.pixel(left, top);
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += image.pixel(x, y) != ground;
    return count;
}

TEST_F(EditorTabFold, ACFileShowsTheFoldMarginAClickFoldsAndTheActionsUnfold)
{
    EditorView* view = openC("int main(void)\n{\n    return 0;\n}\n\nstatic void helper(int a)\n{\n    a++;\n}\n");
    ASSERT_NE(view, nullptr);
    EditorWidget* widget = view->edit();
    Editor* editor = widget->editor();
    widget->resize(600, 300);
    TestSupport::spin(50);

    // The shipped settings give the tab a fold margin at its left edge.
    const int height = editor->lineHeight();
    ASSERT_GT(height, 0);
    EXPECT_EQ(view->marginFromPoint(QPoint(4, height + height / 2)), Tovik::MarginFold);
    const int width = view->margin("fold").value("width").toInt();
    ASSERT_GT(width, 0);
    // The header line of main's body gets a marker; the line above it none.
    QWidget* area = widget->viewport();
    const QImage image = area->grab().toImage();
    const double ratio = image.devicePixelRatio();
    const auto rowMarks = [&](int line) {
        return markedPixels(image, 0, static_cast<int>(width * ratio), static_cast<int>(line * height * ratio),
                            static_cast<int>((line + 1) * height * ratio));
    };
    EXPECT_EQ(rowMarks(0), 0);
    EXPECT_GT(rowMarks(1), 4);

    // A click on the marker hides the body, the unfold action shows it again.
    const int64_t lines = editor->displayLineCount();
    click(area, QPoint(width / 2, height + height / 2));
    EXPECT_EQ(editor->displayLineCount(), lines - 2);
    EXPECT_EQ(editor->lineFoldFlags(1, true) & 0x0C, 0x0C);
    main_->runAction("Edit.UnfoldAll");
    EXPECT_EQ(editor->displayLineCount(), lines);

    // Fold all hides both bodies; the caret's fold toggles alone.
    main_->runAction("Edit.FoldAll");
    EXPECT_EQ(editor->displayLineCount(), lines - 4);
    main_->runAction("Edit.UnfoldAll");
    view->gotoLine(7);
    main_->runAction("Edit.ToggleFold");
    EXPECT_EQ(editor->displayLineCount(), lines - 2);
    main_->runAction("Edit.ToggleFold");
    EXPECT_EQ(editor->displayLineCount(), lines);

    // The commands sit in the window's menus.
    EXPECT_NE(menuAction(QStringLiteral("&View"), QStringLiteral("Fold &All")), nullptr);
    EXPECT_NE(menuAction(QStringLiteral("&View"), QStringLiteral("&Toggle Fold")), nullptr);
}

TEST_F(EditorTabFold, AutoFormatFromTheEditMenuIndentsTheSelection)
{
    EditorView* view = openC("int main(void)\n{\nif (x) {\ny();\n}\nreturn 0;\n}\n");
    ASSERT_NE(view, nullptr);
    QAction* format = menuAction(QStringLiteral("&Edit"), QStringLiteral("Auto &Format"));
    ASSERT_NE(format, nullptr);
    view->selectAll();
    format->trigger();
    const Document* document = view->edit()->editor()->document();
    EXPECT_EQ(document->textRange(0, document->length()), "int main(void)\n{\n\tif (x) {\n\t\ty();\n\t}\n\treturn 0;\n}\n");
}

TEST_F(EditorTabFold, AutoFormatLeavesTheSelectionWholeWhenTheLexerIsBehind)
{
    QByteArray code;
    for (int i = 0; code.size() < (1 << 18); ++i)
        code += "int f" + QByteArray::number(i) + "(void)\n{\nif (x) {\ny();\n}\nreturn 0;\n}\n";
    EditorView* view = openC(code, false);
    ASSERT_NE(view, nullptr);
    Document* document = view->edit()->editor()->document();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return document->indentEngine()->progress() >= document->length(); },
                                       60000));
    // The indentation pass after an edit stops at its first step while
    // another thread holds its lock: the lines do not get their styling in
    // time. The hold ends when the command returns, or after ten seconds.
    // On a loaded machine the pass may finish before the hold begins: the
    // edit is made again until the hold finds the pass behind.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool done = false;
    std::thread holder;
    const auto release = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
        holder.join();
    };
    std::string edited;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (holder.joinable())
            release();
        held = false;
        done = false;
        view->insert(0, QStringLiteral("\n"));
        edited = document->textRange(0, document->length());
        holder = std::thread([&] {
            SpinLockGuard hold(document->indentEngine()->lock());
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
        });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
        if (document->indentEngine()->progress() < document->length())
            break;
    }
    EXPECT_LT(document->indentEngine()->progress(), document->length());
    view->selectAll();
    main_->runAction("Edit.AutoFormat");
    release();
    // The command gave up, said so and changed nothing.
    EXPECT_TRUE(document->textRange(0, document->length()) == edited);
    EXPECT_TRUE(view->statusTip().contains(QStringLiteral("not styled yet"))) << view->statusTip().toStdString();
}

// A whole file stripped of its indentation and formatted from the menu gets
// it back: preprocessor lines and strings with escapes or "%" leave the
// statements after them at their block's width.
TEST_F(EditorTabFold, AutoFormatOfAWholeFileRestoresItsIndentation)
{
    struct Case {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"#include <stdio.h>\nstruct point {\nint x;\n};\nint main(void)\n{\nint total = 0;\nreturn total;\n}\n",
         "#include <stdio.h>\nstruct point {\n\tint x;\n};\nint main(void)\n{\n\tint total = 0;\n\treturn total;\n}\n"},
        {"int main(void)\n{\n#ifdef DEBUG\nint x = 1;\n#endif\nreturn 0;\n}\n",
         "int main(void)\n{\n#ifdef DEBUG\n\tint x = 1;\n#endif\n\treturn 0;\n}\n"},
        {"int main(void)\n{\nprintf(\"%d\\n\", total);\nreturn 0;\n}\n",
         "int main(void)\n{\n\tprintf(\"%d\\n\", total);\n\treturn 0;\n}\n"},
        {"static int add(int a, int b)\n{\nreturn a + b;\n}\n\nint main(void)\n{\nint total = 0;\n"
         "for (int i = 0; i < 10; i++) {\ntotal += add(i, 1);\n}\nprintf(\"%d\\n\", total);\nreturn 0;\n}\n",
         "static int add(int a, int b)\n{\n\treturn a + b;\n}\n\nint main(void)\n{\n\tint total = 0;\n"
         "\tfor (int i = 0; i < 10; i++) {\n\t\ttotal += add(i, 1);\n\t}\n\tprintf(\"%d\\n\", total);\n\treturn 0;\n}\n"},
        {"void f(void)\n{\n}\nint x;\nint y;\n", "void f(void)\n{\n}\nint x;\nint y;\n"},
        {"int main(void)\n{\nputs(\"a;b\");\nif (x)\ny();\nreturn 0;\n}\n",
         "int main(void)\n{\n\tputs(\"a;b\");\n\tif (x)\n\t\ty();\n\treturn 0;\n}\n"},
        // Only a backslash carries a directive over to the next line; a comment
        // after one stands on its own.
        {"#include <stdio.h> // c\n/* a */\n#define M(x) \\\n((x) + 1)\n// b\nint a;\n#if 0\nx;\n#endif\nint b;\n",
         "#include <stdio.h> // c\n/* a */\n#define M(x) \\\n\t((x) + 1)\n// b\nint a;\n#if 0\nx;\n#endif\nint b;\n"},
    };
    QAction* format = menuAction(QStringLiteral("&Edit"), QStringLiteral("Auto &Format"));
    ASSERT_NE(format, nullptr);
    for (const Case& c : cases) {
        EditorView* view = openC(c.code, false);
        ASSERT_NE(view, nullptr);
        view->selectAll();
        format->trigger();
        const Document* document = view->edit()->editor()->document();
        EXPECT_EQ(document->textRange(0, document->length()), c.expected);
        view->close(true);
    }
}

// Enter as the keyboard sends it, through the window's key map to the new
// line: the new line gets the indentation of the language's rules.
TEST_F(EditorTabFold, EnterFromTheKeyboardIndentsTheNewLine)
{
    EditorView* view = openC("int main(void)\n{\n    return 0;\n}\n");
    ASSERT_NE(view, nullptr);
    main_->show();
    QApplication::setActiveWindow(main_);
    view->edit()->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->edit()->hasFocus(); }));
    view->gotoPosition(16); // after "{"
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_Return, QStringLiteral("\r"),
                        Qt::NoModifier);
    // The indentation waits as the caret's virtual space until something is typed.
    const Document* document = view->edit()->editor()->document();
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return view->edit()->editor()->selection().mainCaret().virtualSpace() == 4; }))
        << document->textRange(0, document->length());
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_X, QStringLiteral("x"), Qt::NoModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(document->textRange(0, document->length()), "int main(void)\n{\n    x\n    return 0;\n}\n");
}

// Keys as the keyboard sends them, through the window's key map: a typed
// "}" takes the width of its block's line, and Enter in front of a statement
// carries the statement to the new line's indentation.
TEST_F(EditorTabFold, TypedKeysIndentByTheRules)
{
    struct Case {
        const char* code;
        int64_t caret;
        Qt::Key key;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"int main(void)\n{\n    if (x) {\n        y();\n        \n}\n", 51, Qt::Key_BraceRight, "}",
         "int main(void)\n{\n    if (x) {\n        y();\n    }\n}\n"},
        {"int add(int a, int b)\n{\n    return a + b;\n}\n", 28, Qt::Key_Return, "\r",
         "int add(int a, int b)\n{\n    \n    return a + b;\n}\n"},
        {"int f(void)\n{\n    if (x) {}\n}\n", 26, Qt::Key_Return, "\r",
         "int f(void)\n{\n    if (x) {\n    }\n}\n"},
    };
    main_->show();
    QApplication::setActiveWindow(main_);
    for (const Case& c : cases) {
        EditorView* view = openC(c.code);
        ASSERT_NE(view, nullptr);
        view->edit()->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->edit()->hasFocus(); }));
        view->gotoPosition(c.caret);
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), c.key, QString::fromLatin1(c.text),
                            Qt::NoModifier);
        const Document* document = view->edit()->editor()->document();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return document->textRange(0, document->length()) == c.expected; }))
            << c.text << ": " << document->textRange(0, document->length());
        view->close(true);
    }
}

// Backspace as the keyboard sends it, in the blanks that start a line: with
// "text.useTabStop" on it goes back to the previous indentation stop, with it
// off one blank at a time; after text it always takes one character.
TEST_F(EditorTabFold, BackspaceInLeadingBlanksFollowsTheIndentationStops)
{
    struct Case {
        bool useTabStop;
        int64_t caret;
        const char* expected;
    };
    // Indented by four, as the tab finds it when it reads the file.
    const char* code = "int f(void)\n{\n    if (x) {\n        total--;\n    }\n}\n";
    const Case cases[] = {
        {true, 35, "int f(void)\n{\n    if (x) {\n    total--;\n    }\n}\n"},
        {true, 33, "int f(void)\n{\n    if (x) {\n      total--;\n    }\n}\n"},
        {true, 42, "int f(void)\n{\n    if (x) {\n        total-;\n    }\n}\n"},
        {false, 35, "int f(void)\n{\n    if (x) {\n       total--;\n    }\n}\n"},
    };
    main_->show();
    QApplication::setActiveWindow(main_);
    for (const Case& c : cases) {
        globalConfig()->setValue("text.useTabStop", c.useTabStop);
        EditorView* view = openC(code);
        ASSERT_NE(view, nullptr);
        view->edit()->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->edit()->hasFocus(); }));
        view->gotoPosition(c.caret);
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_Backspace, QStringLiteral("\b"),
                            Qt::NoModifier);
        const Document* document = view->edit()->editor()->document();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return document->textRange(0, document->length()) == c.expected; }))
            << c.useTabStop << " " << c.caret << ": " << document->textRange(0, document->length());
        TestSupport::spin(50);
        EXPECT_EQ(document->textRange(0, document->length()), c.expected) << "one key, one deletion";
        view->close(true);
    }
}

// Tab moves to the snippet's next field instead of inserting blanks, and
// Shift+Tab back to the one before.
TEST_F(EditorTabFold, TabStepsThroughTheFieldsOfASnippet)
{
    main_->show();
    QApplication::setActiveWindow(main_);
    EditorView* view = openC("int main(void)\n{\n    while\n}\n", false);
    ASSERT_NE(view, nullptr);
    const Document* document = view->edit()->editor()->document();
    const auto text = [document] { return document->textRange(0, document->length()); };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }, 10000));
    view->edit()->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->edit()->hasFocus(); }));
    const auto key = [](Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), key, text, modifiers);
    };
    view->gotoPosition(static_cast<qlonglong>(text().find("while") + 5));
    ASSERT_TRUE(view->expandSnippet());
    ASSERT_TRUE(view->isSnippetMode());
    EXPECT_EQ(view->selectionText().toStdString(), "condition");
    key(Qt::Key_N, QStringLiteral("n"));
    key(Qt::Key_Tab, QStringLiteral("\t"));
    key(Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    EXPECT_EQ(view->selectionText().toStdString(), "n") << text();
    key(Qt::Key_Tab, QStringLiteral("\t"));
    key(Qt::Key_X, QStringLiteral("x"));
    key(Qt::Key_Semicolon, QStringLiteral(";"));
    // The second key landed in the body, on the line after the head.
    const std::string t = text();
    const size_t head = t.find("while (n) {\n");
    ASSERT_NE(head, std::string::npos) << t;
    const size_t body = t.find_first_not_of(" \t", head + 12);
    EXPECT_EQ(t.substr(body, 3), "x;\n") << t;
}

// A snippet goes in unindented where the language has indentation rules and
// its lines are then indented by those rules; its fields stay on their text
// through that, so Tab still reaches the last one. The line in front of a
// snippet typed after other text keeps its own indentation.
TEST_F(EditorTabFold, SnippetLinesAreIndentedByTheRulesAndKeepTheirFields)
{
    struct Case {
        const char* file;
        const char* code;
        const char* expected; // after Tab to the last field and "x;"
    };
    const Case cases[] = {
        {"s1.c", "int main(void)\n{\n    int a;\nwhile\n}\n",
         "int main(void)\n{\n    int a;\n    while (condition) {\n        x;\n    }\n}\n"},
        {"s2.c", "int main(void)\n{\n    int a;\n      a = 1; while\n}\n",
         "int main(void)\n{\n    int a;\n      a = 1; while (condition) {\n          x;\n      }\n}\n"},
    };
    main_->show();
    for (const Case& c : cases) {
        EditorView* view = openFile(QString::fromLatin1(c.file), c.code);
        ASSERT_NE(view, nullptr);
        const Document* document = view->edit()->editor()->document();
        const auto text = [document] { return document->textRange(0, document->length()); };
        ASSERT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }, 10000));
        QApplication::setActiveWindow(main_);
        view->edit()->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->edit()->hasFocus(); }));
        view->gotoPosition(static_cast<qlonglong>(text().find("while") + 5));
        ASSERT_TRUE(view->expandSnippet()) << c.file;
        EXPECT_EQ(view->selectionText().toStdString(), "condition") << text();
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_Tab, QStringLiteral("\t"),
                            Qt::NoModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x;"));
        EXPECT_EQ(text(), c.expected) << c.file;
    }
}

// Enter as the keyboard sends it where no indentation rules apply (plain
// text, a language without them): the new line keeps the indentation of the
// text above it, and text that Enter carries down takes the split line's blanks.
TEST_F(EditorTabFold, EnterKeepsTheIndentationWhereNoRulesApply)
{
    struct Case {
        const char* file;
        const char* code;
        const char* caretAfter; // the first occurrence of this text
        const char* typed;      // after the Enter; "\r" is another Enter
        const char* expected;
    };
    // Two lines or more, so that the tab finds the files indented by spaces.
    const Case cases[] = {
        {"q.txt", "top\n    indented line\n", "indented line", "next", "top\n    indented line\n    next\n"},
        {"p.md", "- a\n    - b\n        - c\n", "- c", "x", "- a\n    - b\n        - c\n        x\n"},
        {"q.txt", "top\n    one\n", "one", "\rtwo", "top\n    one\n\n    two\n"},
        {"q.txt", "top\n    alpha beta\n", "alpha ", "", "top\n    alpha \n    beta\n"},
        {"q.txt", "top\n    one\n", "top", "x", "top\nx\n    one\n"},
        {"q.txt", "top\n    one\n", "top\n  ", "x", "top\n  \n    xone\n"},
        {"q.txt", "\tone\n\ttwo\n", "two", "x", "\tone\n\ttwo\n\tx\n"},
    };
    main_->show();
    QApplication::setActiveWindow(main_);
    for (const Case& c : cases) {
        EditorView* view = openFile(QString::fromLatin1(c.file), c.code);
        ASSERT_NE(view, nullptr);
        view->edit()->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->edit()->hasFocus(); }));
        const Document* document = view->edit()->editor()->document();
        view->gotoPosition(static_cast<qlonglong>(QByteArray(c.code).indexOf(c.caretAfter) + qstrlen(c.caretAfter)));
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_Return, QStringLiteral("\r"),
                            Qt::NoModifier);
        for (const char* k = c.typed; *k; ++k) {
            const bool enter = *k == '\r';
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), enter ? Qt::Key_Return : Qt::Key_A,
                                QString(QLatin1Char(*k)), Qt::NoModifier);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(document->textRange(0, document->length()), c.expected) << c.file << " " << c.code;
        view->close(true);
    }
}

// Keys while a completion list is shown: Tab takes the list's entry; Enter
// closes the list and breaks the line, also when keys come faster than the
// list follows them (the list opened for "tot" is still up after "--;").
TEST_F(EditorTabFold, TabTakesTheListsEntryAndEnterBreaksTheLine)
{
    main_->show();
    QApplication::setActiveWindow(main_);
    EditorView* view = openC("int main(void)\n{\n    int total = 0;\n    \n    \n}\n");
    ASSERT_NE(view, nullptr);
    const Document* document = view->edit()->editor()->document();
    const auto text = [document] { return document->textRange(0, document->length()); };
    const auto key = [](Qt::Key key, const char* typed) {
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), key, QString::fromLatin1(typed),
                            Qt::NoModifier);
    };
    const auto focus = [&] {
        QApplication::setActiveWindow(main_);
        view->edit()->setFocus();
        return TestSupport::waitUntil([&] { return view->edit()->hasFocus(); });
    };
    // "tot", then one pass of the event loop at a time until the list shows.
    // The offscreen platform activates every window it shows, the list too,
    // where a window system leaves a window that takes no focus alone: the
    // main window is kept active, as it stays for a person.
    const auto typeUntilListShows = [&](int64_t caret) {
        if (!focus())
            return false;
        view->gotoPosition(caret);
        for (const char* letter : {"t", "o", "t"})
            key(Qt::Key_A, letter);
        QDeadlineTimer deadline(20000); // the completion pass waits for styling: slow on a loaded machine
        while (!view->isAutoCompleteVisible() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        if (QApplication::activeWindow() != main_) {
            QApplication::setActiveWindow(main_);
            view->edit()->setFocus();
        }
        return view->isAutoCompleteVisible();
    };
    ASSERT_TRUE(typeUntilListShows(static_cast<int64_t>(text().find("    \n") + 4))) << text();
    key(Qt::Key_Tab, "\t");
    EXPECT_FALSE(view->isAutoCompleteVisible());
    EXPECT_EQ(text(), "int main(void)\n{\n    int total = 0;\n    total\n    \n}\n");

    ASSERT_TRUE(typeUntilListShows(static_cast<int64_t>(text().find("    \n}") + 4))) << text();
    key(Qt::Key_Minus, "-");
    key(Qt::Key_Minus, "-");
    key(Qt::Key_Semicolon, ";");
    key(Qt::Key_Return, "\r");
    EXPECT_FALSE(view->isAutoCompleteVisible());
    // The new line's indentation follows from the event loop, as between two keys.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return view->edit()->editor()->selection().mainCaret().virtualSpace() == 4; }))
        << text();
    ASSERT_TRUE(focus());
    key(Qt::Key_X, "x");
    QCoreApplication::processEvents();
    EXPECT_EQ(text(), "int main(void)\n{\n    int total = 0;\n    total\n    tot--;\n    x\n}\n");
}

// Keys typed after the list showed and before it follows them (it does after a
// short pause): Tab completes the text as typed, not the word the list still shows;
// where nothing completes that text, Tab does what it does without a list.
TEST_F(EditorTabFold, TabRightAfterTypingCompletesWhatWasTyped)
{
    struct Case {
        const char* file;
        const char* more; // typed after the list showed for "to"
        const char* expected;
    };
    const Case cases[] = {
        {"t1.c", "m", "int main(void)\n{\n    int total = 0, tomato = 1;\n    tomato\n}\n"},
        {"t2.c", "ta", "int main(void)\n{\n    int total = 0, tomato = 1;\n    total\n}\n"},
        {"t3.c", "q", "int main(void)\n{\n    int total = 0, tomato = 1;\n    toq \n}\n"},
    };
    main_->show();
    for (const Case& c : cases) {
        EditorView* view = openFile(QString::fromLatin1(c.file), "int main(void)\n{\n    int total = 0, tomato = 1;\n    \n}\n");
        ASSERT_NE(view, nullptr);
        const Document* document = view->edit()->editor()->document();
        const auto text = [document] { return document->textRange(0, document->length()); };
        QApplication::setActiveWindow(main_);
        view->edit()->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->edit()->hasFocus(); }));
        view->gotoPosition(static_cast<qlonglong>(text().find("    \n}") + 4));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("to"));
        QDeadlineTimer deadline(20000); // the completion pass waits for styling: slow on a loaded machine
        while (!view->isAutoCompleteVisible() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        ASSERT_TRUE(view->isAutoCompleteVisible()) << c.file;
        // As in TabTakesTheListsEntryAndEnterBreaksTheLine: the offscreen list took the focus.
        QApplication::setActiveWindow(main_);
        view->edit()->setFocus();
        // No pass of the event loop between these keys: the list is still the one for "to".
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.more));
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_Tab, QStringLiteral("\t"), Qt::NoModifier);
        EXPECT_FALSE(view->isAutoCompleteVisible()) << c.file;
        EXPECT_EQ(text(), c.expected) << c.file;
    }
}

} // namespace test_EditorTabFoldTest
