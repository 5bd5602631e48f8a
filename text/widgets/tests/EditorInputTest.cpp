// Keys, input methods, the clipboard and drops on a real editor widget shown
// offscreen, with synthesized Qt events and the in-process clipboard.
#include "text/widgets/tests/EditorWidgetFixture.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/layout/PreeditText.h"
#include "text/regex/CodecDescriptor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextCharFormat>
#include <QUrl>

#include <string>

namespace test_EditorInputTest {

namespace {

constexpr int kSetReadOnly = 2171;

// Each test gets a fresh editor, as gtest builds the fixture anew. The helpers use sendEvent,
// which delivers at once, so a test can read the document right after a call.
struct InputFixture : ::testing::Test {
    EditorPlatform* editor() { return shown.widget->editor(); }
    std::string text() { return editor()->document()->textRange(0, -1); }
    void caretAt(int64_t position) { editor()->moveCaretTo(SelectionPosition(position), 0); }
    // Returns whether the widget kept the event. A key event starts out accepted, so false means
    // that the widget explicitly ignored it and left it to others.
    bool key(int key, Qt::KeyboardModifiers modifiers, const QString& text)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(shown.widget, &event);
        return event.isAccepted();
    }
    void inputMethod(const QString& preedit, const QString& commit,
                     const QList<QInputMethodEvent::Attribute>& attributes = {})
    {
        QInputMethodEvent event(preedit, attributes);
        event.setCommitString(commit);
        QApplication::sendEvent(shown.widget, &event);
    }
    // Asked as the input method asks: through the widget's public entry.
    QVariant query(Qt::InputMethodQuery q) { return static_cast<QWidget*>(shown.widget)->inputMethodQuery(q); }
    // Gives a point one pixel inside the character and half a line down, so that mapping it back
    // yields the same position and not a neighbouring one or another line.
    QPointF pointOf(int64_t position)
    {
        const Editor::Point p = editor()->pointFromPosition(SelectionPosition(position));
        return QPointF(p.x + 1.0, p.y + editor()->lineHeight() / 2.0);
    }

    ShownEditor shown;
};

TEST_F(InputFixture, OnlyPrintableTextTabAndBacktabAreHandled)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        bool handled;
        const char* inserted;
    };
    // Having text is not enough: control characters such as "\r" are left alone, and so is a
    // printable "a" with Alt or Meta. Control and Alt together do insert, because AltGr arrives
    // that way. Tab inserts itself only without Control.
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", true, "a"},
        {Qt::Key_A, Qt::ControlModifier, "\x01", false, ""},
        {Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, "@", true, "@"}, // AltGr as X11 reports it
        {Qt::Key_A, Qt::AltModifier, "a", false, ""},
        {Qt::Key_Return, Qt::NoModifier, "\r", false, ""},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", false, ""},
        {Qt::Key_A, Qt::MetaModifier, "a", false, ""}, // the Super key
        {Qt::Key_Tab, Qt::NoModifier, "\t", true, "\t"},
        {Qt::Key_Tab, Qt::ControlModifier, "\t", false, ""},
    };
    for (const Case& c : cases) {
        shown.setText("");
        // A new spy for each case keeps the count at 1. The signal is expected for ignored keys
        // too.
        QSignalSpy pressed(shown.widget, &EditorWidget::keyPressed);
        EXPECT_EQ(key(c.key, c.modifiers, QString::fromUtf8(c.text)), c.handled) << c.key << " " << c.modifiers;
        EXPECT_EQ(text(), c.inserted) << c.key;
        EXPECT_EQ(pressed.count(), 1) << "every key press is reported";
    }
}

TEST_F(InputFixture, BacktabAndShiftTabOutdent)
{
    // Shift+Tab can arrive as Backtab or as Tab with Shift, and both must do the same. The events
    // carry no text, so the key code alone has to decide.
    for (auto [k, modifiers] : {std::pair{int(Qt::Key_Backtab), Qt::KeyboardModifiers(Qt::NoModifier)},
                                std::pair{int(Qt::Key_Tab), Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        shown.setText("\tx");
        caretAt(1);
        EXPECT_TRUE(key(k, modifiers, QString()));
        EXPECT_EQ(text(), "x");
    }
}

TEST_F(InputFixture, InputMethodSeesPositionsInUtf16UnitsOfTheSurroundingText)
{
    // Two-byte, three-byte and four-byte (surrogate pair) characters before the caret.
    shown.setText("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    // The characters take 2 + 3 + 4 = 9 bytes, so the caret stands just before the "z". In UTF-16
    // they take 1 + 1 + 2 = 4 units, which is what the input method must be told.
    caretAt(9);
    const QString surrounding = query(Qt::ImSurroundingText).toString();
    EXPECT_EQ(surrounding, QString::fromUtf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"));
    EXPECT_EQ(query(Qt::ImCursorPosition).toLongLong(), 4) << "é € and a pair: 4 units, 9 bytes";
    EXPECT_EQ(surrounding.left(4), QString::fromUtf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));

    shown.setText(QByteArray(1000, 'a'));
    editor()->setSelection(SelectionPosition(0), SelectionPosition(1000), 1);
    // Long answers are cut: 256 of the 1000 selected characters are reported. The cursor position
    // counts within the text handed over, not from the start of the document, and so is 256 as
    // well.
    EXPECT_EQ(query(Qt::ImCurrentSelection).toString().size(), 256);
    EXPECT_EQ(query(Qt::ImCursorPosition).toLongLong(), 256);
}

TEST_F(InputFixture, PreeditRangesFromTheInputMethodAreClamped)
{
    shown.setText("ab");
    caretAt(1);
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    QTextCharFormat background;
    background.setBackground(Qt::yellow);
    // The preedit has three units. The first range ends at -5 + 7 = 2 and so covers cells 0 and 1,
    // the second keeps only cell 2, and the third touches none.
    const QList<QInputMethodEvent::Attribute> attributes{
        {QInputMethodEvent::TextFormat, -5, 7, underline},    // starts before the text
        {QInputMethodEvent::TextFormat, 2, 100000, background}, // runs far past it
        {QInputMethodEvent::TextFormat, 50, 3, underline},    // wholly outside
        {QInputMethodEvent::Cursor, 9999, 1, QVariant()},
    };
    inputMethod("xyz", QString(), attributes);
    const PreeditText& composition = editor()->preeditText();
    ASSERT_EQ(composition.cells().size(), 3);
    EXPECT_EQ(composition.cells()[0].attribute, 11);
    EXPECT_EQ(composition.cells()[1].attribute, 11);
    EXPECT_EQ(composition.cells()[2].attribute, 15);
    // A cursor of 9999 is brought back to 3, the end of the preedit.
    EXPECT_EQ(composition.cursor(), 3);
    EXPECT_EQ(text(), "ab") << "a composition is not text yet";

    // An empty preedit with a commit string ends the composition and inserts the text at the
    // caret, between "a" and "b".
    inputMethod(QString(), QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_TRUE(editor()->preeditText().isEmpty());
    // The literal is in two parts because "b" is a hexadecimal digit and would otherwise be read
    // as part of the escape before it.
    EXPECT_EQ(text(), "a\xF0\x9F\x98\x80" "b");
}

TEST_F(InputFixture, CommitsInOvertypeReadOnlyAndTerminalModes)
{
    shown.setText("abc");
    caretAt(0);
    editor()->setOvertype(true);
    // The committed character is two UTF-16 units but must overwrite just the "a"; counting units
    // would take the "b" as well.
    inputMethod(QString(), QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(text(), "\xF0\x9F\x98\x80" "bc") << "a pair is one character and replaces one, not two";
    editor()->setOvertype(false);

    shown.widget->send(kSetReadOnly, true);
    // One event brings both a preedit and a commit, so this shows that a read-only text takes
    // neither.
    inputMethod(QStringLiteral("p"), QStringLiteral("q"));
    EXPECT_EQ(text(), "\xF0\x9F\x98\x80" "bc");
    EXPECT_TRUE(editor()->preeditText().isEmpty()) << "nothing at all for a read-only text";

    // The text is still read-only here. Terminal content passes the commit on through the signal,
    // and the document stays as it was.
    editor()->setContentKind(Editor::TerminalContent);
    QSignalSpy committed(shown.widget, &EditorWidget::aboutToImeCommit);
    inputMethod(QString(), QStringLiteral("ls"));
    ASSERT_EQ(committed.count(), 1);
    EXPECT_EQ(committed.at(0).at(0).toString(), "ls");
    EXPECT_EQ(text(), "\xF0\x9F\x98\x80" "bc");
}

// A single-byte document takes what its encoding can write and refuses the
// rest whole, typed or composed, rather than writing "?" for it.
TEST_F(InputFixture, TextTheEncodingCannotHoldIsRefusedNotTurnedIntoQuestionMarks)
{
    ASSERT_TRUE(editor()->document()->setCodecDescriptor(&CodecIso8859_1));
    EXPECT_TRUE(key(Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\xC3\xA9")));
    // ISO 8859-1 has no euro sign. The key still counts as handled, although nothing is inserted.
    EXPECT_TRUE(key(Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xE2\x82\xAC")));
    // The "a" could be written, but the commit is refused as a whole. The "b" that follows shows
    // that a refusal does not block later input.
    inputMethod(QString(), QString::fromUtf8("a\xE2\x82\xAC"));
    inputMethod(QString(), QStringLiteral("b"));
    // The document holds the encoding's own bytes, so é is the single byte E9 and not its two
    // UTF-8 bytes.
    EXPECT_EQ(text(), std::string("\xE9" "b"));
}

// Pasted and dropped text is refused whole the same way; a refused drop is not
// accepted, so a source that moves its text keeps it.
TEST_F(InputFixture, PastedOrDroppedTextTheEncodingCannotHoldIsRefusedWhole)
{
    ASSERT_TRUE(editor()->document()->setCodecDescriptor(&CodecIso8859_1));
    shown.setText("ab");
    caretAt(1);
    // The "x" alone would fit the encoding; it must stay out together with the euro sign.
    QApplication::clipboard()->setText(QString::fromUtf8("x\xE2\x82\xAC"));
    editor()->paste();
    EXPECT_EQ(text(), "ab");
    QApplication::clipboard()->setText(QString::fromUtf8("\xC3\xA9"));
    editor()->paste();
    EXPECT_EQ(text(), std::string("a\xE9" "b"));

    QMimeData euro;
    euro.setText(QString::fromUtf8("x\xE2\x82\xAC"));
    // The drag enters before it drops, as in a real one, so that a drop caret could appear and its
    // removal can be checked at the end.
    QDragEnterEvent enter(pointOf(1).toPoint(), Qt::MoveAction, &euro, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.widget->viewport(), &enter);
    QDropEvent drop(pointOf(1), Qt::MoveAction, &euro, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.widget->viewport(), &drop);
    // With a move, the source deletes its text once the drop is accepted, so accepting a refused
    // text would lose it.
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(text(), std::string("a\xE9" "b"));
    EXPECT_FALSE(editor()->dragPosition().isValid()) << "no drop caret is left behind";
}

TEST_F(InputFixture, LineAndColumnCopiesCarryTheirMarkers)
{
    QClipboard* clipboard = QApplication::clipboard();
    shown.setText("one\ntwo\n");
    // Position 5 lies inside "two", which starts at 4. Nothing is selected, so the copy takes the
    // caret's whole line with its line break.
    caretAt(5);
    QStringList seen;
    // The formats are read while the signal is being sent, which proves that the markers are set
    // before receivers see the data.
    QObject::connect(shown.widget, &EditorWidget::aboutToCopy,
                     [&](QMimeData* data) { seen = data->formats(); });
    editor()->copy();
    EXPECT_TRUE(seen.contains("TovikEditLineSelect")) << "receivers see the markers already set";
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "two\n");
    for (const char* marker : {"TovikEditLineSelect", "MSDEVLineSelect",
                               "VisualStudioEditorOperationsLineCutCopyClipboardTag"})
        EXPECT_TRUE(data->hasFormat(marker)) << marker;

    // Pasted back with an empty selection, the line goes above the caret's line.
    caretAt(1);
    // Inserted at the caret as ordinary text, it would split the first line into "otwo" and "ne".
    editor()->paste();
    EXPECT_EQ(text(), "two\none\ntwo\n");
}

TEST_F(InputFixture, ForeignMarkersAreMatchedExactlyOurOwnAsSubstrings)
{
    struct Case {
        const char* format;
        bool line;
        bool column;
    };
    // Foreign markers count only with their exact case, either as the whole format name or quoted
    // inside Qt's Windows wrapper. The editor's own marker is found anywhere within a name.
    const Case cases[] = {
        {"MSDEVLineSelect", true, false},
        {"msdevlineselect", false, false},
        {"x-TovikEditLineSelect-y", true, false},
        {"application/x-qt-windows-mime;value=\"MSDEVColumnSelect\"", false, true},
        {"MSDEVColumnSelect", false, true},
        {"application/x-qt-windows-mime;value=\"msdevcolumnselect\"", false, false},
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setText("x");
        // The data is empty, so the format's name alone has to identify the copy.
        data.setData(c.format, QByteArray());
        EXPECT_EQ(EditorPlatform::isLineCopy(&data), c.line) << c.format;
        EXPECT_EQ(EditorPlatform::isRectangularCopy(&data), c.column) << c.format;
    }
}

TEST_F(InputFixture, ForeignNulAndHugeClipboardTextsPasteWhole)
{
    QClipboard* clipboard = QApplication::clipboard();
    // Allocated with new because the clipboard takes ownership of the data in setMimeData.
    auto* foreign = new QMimeData;
    foreign->setData("application/x-something", QByteArray("\x00\xff\x01", 3));
    clipboard->setMimeData(foreign);
    shown.setText("ab");
    caretAt(1);
    editor()->paste();
    EXPECT_EQ(text(), "ab") << "data without text pastes nothing";

    // The length is given explicitly; otherwise the string would end at the NUL and only "x" would
    // be pasted.
    clipboard->setText(QString::fromUtf8("x\0y", 3));
    QSignalSpy pasted(shown.widget, &EditorWidget::aboutToPaste);
    editor()->paste();
    // "a", the three pasted characters and "b" make 5 bytes, the base for the length check below.
    EXPECT_EQ(text(), std::string("ax\0yb", 5));
    EXPECT_EQ(pasted.count(), 1);

    const QString huge(4 * 1024 * 1024, QChar(0x00E9));
    clipboard->setText(huge);
    editor()->paste();
    // Each é takes 2 bytes in UTF-8, so 4194304 characters add 8388608 bytes to the 5 already
    // there. A paste cut short anywhere would fail this.
    EXPECT_EQ(editor()->document()->length(), 5 + 2 * 4 * 1024 * 1024);
}

// Drags reach the scroll area through its viewport, as the window system sends them.
TEST_F(InputFixture, DropsOfFilesAreRefusedTextDropsInsertAtThePoint)
{
    shown.setText("alpha beta");
    QMimeData files;
    // The file data carries text as well, so the refusal must come from its URLs and not from a
    // lack of text.
    files.setText("name");
    files.setUrls({QUrl::fromLocalFile("/tmp/name")});
    QDragEnterEvent enterFiles(pointOf(6).toPoint(), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton,
                               Qt::NoModifier);
    QApplication::sendEvent(shown.widget->viewport(), &enterFiles);
    EXPECT_FALSE(enterFiles.isAccepted());

    QMimeData words;
    words.setText("new ");
    // Position 6 is the "b" of "beta", just after "alpha" and its space.
    QDragEnterEvent enter(pointOf(6).toPoint(), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.widget->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(editor()->dragPosition().position(), 6) << "the drop caret shows";
    QSignalSpy dropped(shown.widget, &EditorWidget::aboutToDrop);
    QDropEvent drop(pointOf(6), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.widget->viewport(), &drop);
    EXPECT_EQ(text(), "alpha new beta");
    EXPECT_EQ(dropped.count(), 1);
    // The drop caret has to go once the text is in, or it would stay painted beside the real
    // selection.
    EXPECT_FALSE(editor()->dragPosition().isValid());
    const SelectionRange selected = editor()->selection().mainRange();
    EXPECT_EQ(selected.startPosition(), 6);
    // The four characters of "new " run from 6 to 10.
    EXPECT_EQ(selected.endPosition(), 10) << "the dropped text is selected";
}

} // namespace

// A file still loading: a caret at the end of what has come stays where it
// is as the rest comes in, so what the user types there stays with the caret.
TEST_F(InputFixture, TypingAtTheEndOfAFileStillLoadingKeepsTheCaretWithTheText)
{
    constexpr int kAppendChunk = 30022;
    constexpr int kMoveTo = 20192;
    constexpr int kDocumentEnd = 23;
    QByteArray chunk;
    // Adding five bytes at a time ends at exactly 40000, so each chunk begins and ends on a whole
    // word.
    while (chunk.size() < 40000)
        chunk += "word ";
    int64_t offset = 0;
    const auto arrive = [&] {
        // A failed ASSERT returns from this lambda only; the test itself goes on.
        ASSERT_TRUE(shown.widget->send(kAppendChunk, QVariantList{qlonglong(offset), true, true, chunk, QByteArray()})
                        .toBool());
        // The offset counts the bytes of the file that have arrived. The typed character is not
        // part of it, so the second chunk is sent with 40000 although the document is then 40001
        // long.
        offset += chunk.size();
        ShownEditor::settle();
    };
    arrive();
    shown.widget->send(kMoveTo, kDocumentEnd, 1);
    // Taken before the key press: this is where the "z" goes, at 40000 after the first chunk.
    const int64_t typedAt = offset;
    EXPECT_TRUE(key(Qt::Key_Z, Qt::NoModifier, "z"));
    for (int i = 0; i < 2; ++i)
        arrive();
    // Two more chunks bring 80000 bytes, yet the "z" must still be at 40000 and the caret right
    // after it at 40001. A caret that moved along with the document's end would part from the
    // typed text.
    EXPECT_EQ(editor()->selection().mainRange().caret().position(), typedAt + 1);
    EXPECT_EQ(editor()->document()->charAt(typedAt), 'z');
}

} // namespace test_EditorInputTest
