// The host's cursor as the view shows it: the session's caret style, the
// caret-line tint only on the cursor's row of the main screen, no caret
// while the host hides the cursor, and a blink that repaints the cursor's
// cell alone.
#include "TermViewFixture.h"

#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"

#include <QImage>
#include <QPaintEvent>

namespace test_TerminalCaretTest {

// Keeps the bounds of every paint of the widget it watches.
class PaintSpy : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted.append(static_cast<QPaintEvent*>(event)->region().boundingRect());
        return false;
    }
    QList<QRect> painted;
};

class TerminalCaretTest : public TermViewFixture {
protected:
    // A shell session with the shipped settings, and the given caret style
    // when not empty.
    QString shippedShell(const char* caretStyle = "")
    {
        return addShellSession([caretStyle](Json::Value& session) {
            session.removeMember("session.term");
            if (*caretStyle)
                session["window.caretStyle"] = caretStyle;
        });
    }
    static EditorPlatform* editor(TerminalWidget* view) { return view->edit()->editor(); }

    // The rows of the viewport whose right edge shows the tint.
    QList<int> tintedRows(TerminalWidget* view, const QColor& tint)
    {
        view->edit()->viewport()->repaint();
        const QImage shot = view->edit()->viewport()->grab().toImage();
        const int height = editor(view)->lineHeight();
        QList<int> rows;
        for (int row = 0; (row + 1) * height <= shot.height(); ++row) {
            if (QColor(shot.pixel(shot.width() - 3, row * height + height / 2)) == tint)
                rows.append(row);
        }
        return rows;
    }
    // The viewport row that shows the host's cursor.
    static int cursorRow(TerminalWidget* view)
    {
        EditorPlatform* e = editor(view);
        return int(e->displayLineFromPosition(e->inputPosition()) - e->topDisplayLine());
    }
};

TEST_F(TerminalCaretTest, PeerTheCaretIsTheSessionsWhateverTheTextSettingsSay)
{
    // The shipped session's style is a steady block; the text settings of
    // the editor (a blinking line) must not replace it.
    for (const char* style : {"", "blinking underLine"}) {
        TerminalWidget* view = newWidget();
        ASSERT_TRUE(openAndWait(view, shippedShell(style)));
        view->applyTextSettings();
        const bool blinking = *style != 0;
        EXPECT_EQ(view->isCaretBlink(), blinking) << style;
        EXPECT_EQ(editor(view)->viewStyle().caretShape, blinking ? Tovik::UnderlineCaret : Tovik::BlockCaret) << style;
    }
}

TEST_F(TerminalCaretTest, PeerTheCaretLineIsTintedOnlyOnTheCursorsRowOfTheMainScreen)
{
    const QString tintName = QStringLiteral("#ffee00");
    testScheme().add("line.highlight")->setBackground(tintName);
    const QColor tint(tintName);
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, shippedShell()));
    view->setHighlightCaretLine(true); // the shipped text setting
    ASSERT_EQ(tintedRows(view, tint), QList<int>{cursorRow(view)});

    // A full-screen program with the cursor at the top, then one that hides
    // it on the main screen: no row is tinted.
    const struct {
        const char* command;
        const char* shown;
    } cases[] = {
        {"printf '\\033[?1049h\\033[2J\\033[HF''ULL\\033[1;3H'; read x; printf '\\033[?1049l'\r", "FULL"},
        {"clear; printf 'HID''DEN\\033[?25l'; read x; printf '\\033[?25h'\r", "HIDDEN"},
    };
    for (const auto& c : cases) {
        view->write(QString::fromLatin1(c.command));
        ASSERT_TRUE(waitForText(view, QString::fromLatin1(c.shown)));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return tintedRows(view, tint).isEmpty(); }))
            << c.shown << " tinted rows " << tintedRows(view, tint).size() << " first "
            << tintedRows(view, tint).value(0);
        view->write(QStringLiteral("\r"));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return tintedRows(view, tint) == QList<int>{cursorRow(view)}; }))
            << "back at the prompt after " << c.shown;
    }
}

TEST_F(TerminalCaretTest, PeerNoCaretIsDrawnWhileTheHostHidesTheCursor)
{
    // A program hides the cursor while it draws: a caret left in its cell
    // would sit on whatever it draws there.
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, shippedShell()));
    const auto caretShown = [view] {
        view->edit()->viewport()->repaint();
        const QImage shot = view->edit()->viewport()->grab().toImage();
        EditorPlatform* e = editor(view);
        const auto at = e->pointFromPosition(e->inputPosition());
        const int top = int(at.y);
        const QRgb background = shot.pixel(shot.width() - 3, top + e->lineHeight() / 2);
        for (int y = top; y < top + e->lineHeight(); ++y) {
            for (int x = int(at.x) + 1; x < int(at.x + e->viewStyle().spaceWidth) - 1; ++x) {
                if (shot.pixel(x, y) != background)
                    return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(caretShown()) << "the shell's cursor after its prompt";
    view->write(QStringLiteral("printf '\\033[?25l'; read x; printf '\\033[?25h'\r"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !caretShown(); })) << "a caret on the hidden cursor";
    view->write(QStringLiteral("\r"));
    EXPECT_TRUE(TestSupport::waitUntil(caretShown)) << "shown again";
}

TEST_F(TerminalCaretTest, PeerABlinkRepaintsTheCursorsCellOnly)
{
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, shippedShell("blinking block")));
    view->activateWindow();
    view->setFocus();
    PaintSpy spy;
    QWidget* viewport = view->edit()->viewport();
    viewport->installEventFilter(&spy);
    // Nothing changes on the screen now: what is painted is the blink.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return spy.painted.size() >= 4; }, 10000));
    viewport->removeEventFilter(&spy);
    const double cell = editor(view)->viewStyle().spaceWidth;
    const int height = editor(view)->lineHeight();
    for (const QRect& rect : spy.painted.mid(1)) {
        EXPECT_LE(rect.width(), int(2 * cell) + 6) << rect.width() << "x" << rect.height();
        EXPECT_LE(rect.height(), height + 2) << rect.width() << "x" << rect.height();
    }
}

} // namespace test_TerminalCaretTest
