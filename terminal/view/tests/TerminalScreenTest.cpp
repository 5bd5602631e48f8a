// The view shows its terminal's screen as the screen is: its rows and
// columns, rows wrapped where the screen wraps them, the screen's first row
// at the top, every character in its cells, and no scrolling sideways.
#include "TermViewFixture.h"

#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"

#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <cmath>

namespace test_TerminalScreenTest {

class TerminalScreenTest : public TermViewFixture {
protected:
    // A shell session with the shipped settings: no terminal type of its own.
    QString shippedShell()
    {
        return addShellSession([](Json::Value& session) { session.removeMember("session.term"); });
    }

    // "rows columns" as the shell's terminal has them.
    static QString shellSize(TerminalWidget* view, const QString& marker)
    {
        view->write(QStringLiteral("echo %1 $(stty size) ''end\r").arg(marker));
        QString line;
        TestSupport::waitUntil([&] {
            const QString screen = text(view);
            const int at = screen.indexOf(QLatin1Char('\n') + marker + QLatin1Char(' '));
            line = at < 0 ? QString() : screen.mid(at + 1, screen.indexOf(QLatin1Char('\n'), at + 1) - at - 1);
            return line.endsWith(QLatin1String(" end"));
        });
        return line.section(QLatin1Char(' '), 1, 2);
    }

    static EditorPlatform* editor(TerminalWidget* view) { return view->edit()->editor(); }

    // The document line that holds the text, -1 when none does.
    static int64_t lineHolding(TerminalWidget* view, const QString& wanted)
    {
        const QStringList lines = text(view).split(QLatin1Char('\n'));
        for (int i = lines.size() - 1; i >= 0; --i) {
            if (lines.at(i).contains(wanted))
                return i;
        }
        return -1;
    }

    // Waits until the view shows the screen's first row as its own first row.
    static bool showsScreenFromTop(TerminalWidget* view)
    {
        return TestSupport::waitUntil([view] {
            EditorPlatform* e = editor(view);
            const int64_t first = e->displayLineModel()->displayLineFromDocLine(e->screenFirstLine());
            return e->topDisplayLine() == first;
        });
    }

    // A display line's row of pixels of the viewport's picture, from the text's left edge.
    static QImage rowImage(TerminalWidget* view, const QImage& shot, int64_t docLine)
    {
        EditorPlatform* e = editor(view);
        const int64_t displayLine = e->displayLineModel()->displayLineFromDocLine(docLine);
        const int height = e->lineHeight();
        const int top = int(displayLine - e->topDisplayLine()) * height;
        const int left = e->viewStyle().textStart - int(e->horizontalScroll());
        return shot.copy(left, top, shot.width() - left, height);
    }

    // The pixels of cells [first, first + count) of a row picture.
    static QImage cells(TerminalWidget* view, const QImage& row, int first, int count)
    {
        const double cell = editor(view)->viewStyle().spaceWidth;
        const int left = int(std::floor(first * cell));
        return row.copy(left, 0, int(std::ceil((first + count) * cell)) - left, row.height());
    }

    // Whether any pixel of the picture differs from its top-left one.
    static bool hasInk(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != image.pixel(0, 0))
                    return true;
            }
        }
        return false;
    }
};

TEST_F(TerminalScreenTest, PeerLongRowsWrapWhereTheScreenWrapsAndNothingScrollsSideways)
{
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, shippedShell()));
    SuperCommander* commander = view->boundCommander();
    ASSERT_TRUE(TestSupport::waitUntil([view, commander] {
        return commander->windowRows() == view->send(30107).toInt()
            && commander->windowColumns() == view->send(30104).toInt();
    }));
    const QString size = shellSize(view, QStringLiteral("before"));
    const int columns = size.section(QLatin1Char(' '), 1, 1).toInt();
    ASSERT_GT(columns, 20);

    view->write(QStringLiteral("printf '%0300d\\n' 7; echo NE''XT; printf '\\033[8;9999;9999t'\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("\nNEXT\n")));
    // Neither the long row nor the host's request for a huge screen takes a
    // row from the screen or makes it wider than the view.
    EXPECT_EQ(shellSize(view, QStringLiteral("after")), size);
    EXPECT_EQ(commander->windowRows(), editor(view)->linesOnScreen(false));
    EXPECT_FALSE(view->edit()->horizontalScrollBar()->isVisible());
    EXPECT_EQ(editor(view)->horizontalScroll(), 0);

    // The 300 digits are one line of the document, shown as the screen's
    // rows: full rows of the screen's width, the rest on the last.
    const int64_t line = lineHolding(view, QStringLiteral("0007"));
    ASSERT_GE(line, 0);
    DisplayLineModel* rows = editor(view)->displayLineModel();
    const int64_t first = rows->displayLineFromDocLine(line);
    const int64_t count = rows->displayLineFromDocLine(line + 1) - first;
    EXPECT_EQ(count, (300 + columns - 1) / columns);
    for (int64_t row = first; row + 1 < first + count; ++row)
        EXPECT_EQ(rows->positionFromDisplayLine(row + 1) - rows->positionFromDisplayLine(row), columns) << row;

    // The caret at the end of a row as wide as the screen moves nothing sideways.
    view->write(QStringLiteral("printf '%0") + QString::number(columns) + QStringLiteral("d' 0; echo; echo FU''LL\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("\nFULL\n")));
    EXPECT_EQ(editor(view)->horizontalScroll(), 0);
}

TEST_F(TerminalScreenTest, PeerTheScreensFirstRowStaysAtTheTopOfTheView)
{
    // Earlier output of more than a screen, with a row longer than the
    // screen; then a program draws the whole screen, and more output follows.
    struct Case {
        const char* name;
        const char* draw;
        const char* topRow; // what the screen's first row starts with afterwards
        bool historyErased;
    } cases[] = {
        {"clear, then the next command", "clear\r", "$", false},
        {"a clear that erases the history too", "printf '\\033[H\\033[2J\\033[3J'\r", "$", true},
        {"a full-screen program", "printf '\\033[H\\033[2Jtop\\033[999;1Hstatus\\033[2;1H'\r", "top", false},
        {"a full-screen program drawn in two refreshes",
            "printf '\\033[?1049h\\033[H\\033[2J'; sleep 1; printf 'top\\033[999;1Hstatus\\033[2;1H'\r", "top",
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalWidget* view = newWidget();
        ASSERT_TRUE(openAndWait(view, shippedShell()));
        view->write(QStringLiteral("seq 1 300; printf '%0400d\\n' 1; echo ear''lier\r"));
        ASSERT_TRUE(waitForText(view, QStringLiteral("\nearlier\n")));
        view->write(QString::fromLatin1(c.draw));
        ASSERT_TRUE(TestSupport::waitUntil([view, &c] {
            EditorPlatform* e = editor(view);
            const QString screen = text(view).mid(int(e->document()->positionFromLine(e->screenFirstLine())));
            return screen.startsWith(QLatin1String(c.topRow)) && !screen.contains(QLatin1String("earlier"));
        }));
        view->write(QStringLiteral("echo after''wards\r"));
        ASSERT_TRUE(waitForText(view, QStringLiteral("\nafterwards\n")));
        EXPECT_TRUE(showsScreenFromTop(view));
        EditorPlatform* e = editor(view);
        const QString top = text(view).split(QLatin1Char('\n')).value(
            int(e->displayLineModel()->docLineFromDisplayLine(e->topDisplayLine())));
        EXPECT_TRUE(top.startsWith(QLatin1String(c.topRow))) << top.toStdString();
        if (c.historyErased)
            EXPECT_FALSE(text(view).contains(QLatin1String("earlier"))) << text(view).toStdString();
        // The whole screen is on the view, its last row included.
        EXPECT_LE(e->displayLineCount() - e->topDisplayLine(), e->linesOnScreen(false));
    }
}

TEST_F(TerminalScreenTest, PeerClicksGoToTheHostAtTheScreenRowUnderThemAndSelectNothing)
{
    // Mouse reports are a feature of the xterm family of types.
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, addShellSession()));
    SuperCommander* commander = view->boundCommander();
    ASSERT_TRUE(TestSupport::waitUntil([view, commander] {
        return commander->windowRows() == view->send(30107).toInt()
            && commander->windowColumns() == view->send(30104).toInt();
    }));
    const int rows = commander->windowRows();
    // A full screen whose first two rows are one wrapped line, and LAST on its last row.
    view->write(QStringLiteral("clear; printf '%0") + QString::number(commander->windowColumns() + 10)
        + QStringLiteral("d\\n' 1; seq 2 ") + QString::number(rows - 2)
        + QStringLiteral("; printf '\\033[?1000hLAST'\r"));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return lineHolding(view, QStringLiteral("LAST$")) >= 0; }));
    EditorPlatform* e = editor(view);
    ASSERT_TRUE(showsScreenFromTop(view));
    QVector<QPoint> reports; // (column, row)
    QObject::connect(view, &TerminalWidget::mouse,
        [&reports](const QSharedPointer<const QMouseEvent>&, const QSharedPointer<const QWheelEvent>&, int row,
            int column) { reports.append({column, row}); });
    QWidget* area = view->edit()->viewport();
    const auto pointAt = [e](int64_t displayLine, int column) {
        return QPoint(e->viewStyle().textStart + int((column + 0.5) * e->viewStyle().spaceWidth),
            int((displayLine - e->topDisplayLine() + 0.5) * e->lineHeight()));
    };
    const int64_t lastRow = e->displayLineModel()->displayLineFromDocLine(lineHolding(view, QStringLiteral("LAST$")));
    const int64_t belowWrapped = e->displayLineModel()->displayLineFromDocLine(e->screenFirstLine() + 1);
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, pointAt(lastRow, 1));
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, pointAt(belowWrapped, 3));
    EXPECT_EQ(reports, (QVector<QPoint>{{1, rows - 1}, {1, rows - 1}, {3, 2}, {3, 2}}));

    // Normal tracking reports no motion: the drag is the host's all the same.
    const QPoint from = pointAt(belowWrapped, 0);
    const QPoint to = pointAt(lastRow, 3);
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent drag(QEvent::MouseMove, to, area->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &drag);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);
    QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_TRUE(view->isSelectionEmpty()) << view->selectionText().toStdString();
}

TEST_F(TerminalScreenTest, PeerWideCharactersTakeTwoCellsWhetherOrNotTheFontHasThem)
{
    // The pinned font has no glyph for U+4E2D and an emoji about 1.7 cells
    // wide from a fallback font; each takes two cells, and the X after them
    // stands where it stands after as many blanks.
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, shippedShell()));
    view->write(QStringLiteral("clear; printf '\\344\\270\\255\\344\\270\\255X\\n    X\\n\\360\\237\\230\\200X\\n  X\\n'\r"));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return lineHolding(view, QStringLiteral("\U0001F600X")) >= 0; }));
    const int64_t wide = lineHolding(view, QStringLiteral("\u4E2D\u4E2DX"));
    const int64_t emoji = lineHolding(view, QStringLiteral("\U0001F600X"));
    ASSERT_GE(wide, 0);
    view->edit()->viewport()->repaint();
    const QImage shot = view->edit()->viewport()->grab().toImage();
    const QImage wideRow = rowImage(view, shot, wide);
    const QImage blankRow = rowImage(view, shot, wide + 1);
    const QImage emojiRow = rowImage(view, shot, emoji);
    const QImage shortRow = rowImage(view, shot, emoji + 1);
    EXPECT_TRUE(hasInk(cells(view, blankRow, 4, 1)));
    EXPECT_EQ(cells(view, wideRow, 4, 1), cells(view, blankRow, 4, 1));
    EXPECT_EQ(cells(view, emojiRow, 2, 1), cells(view, shortRow, 2, 1));
    // The missing glyph's box reaches into both of its cells.
    EXPECT_TRUE(hasInk(cells(view, wideRow, 0, 1)));
    EXPECT_TRUE(hasInk(cells(view, wideRow, 1, 1)));
    EXPECT_TRUE(hasInk(cells(view, emojiRow, 0, 2)));
}

TEST_F(TerminalScreenTest, PeerBoxDrawingReachesTheEdgesOfItsCells)
{
    // The lines of neighbouring rows and cells join: where a character's
    // line leaves its cell, its ink reaches the cell's edge, whatever the
    // spacing between rows.
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, shippedShell()));
    view->write(QStringLiteral("clear; printf ' \\342\\224\\202 \\342\\224\\200 \\342\\225\\254 "
                               "\\342\\226\\210 \\342\\224\\214 E''ND\\n'\r"));
    const QString shown = QStringLiteral(" \u2502 \u2500 \u256C \u2588 \u250C END");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lineHolding(view, shown) >= 0; }));
    view->edit()->viewport()->repaint();
    const QImage shot = view->edit()->viewport()->grab().toImage();
    const QImage row = rowImage(view, shot, lineHolding(view, shown));
    const QRgb background = cells(view, row, 0, 1).pixel(2, row.height() / 2);
    // Ink on the cell's outermost pixel row or column (two columns at the
    // sides: a cell's edge may fall within a pixel).
    const auto inkAlong = [background](const QImage& cell, bool horizontal, int from, int to) {
        for (int at = from; at <= to; ++at) {
            const int length = horizontal ? cell.width() : cell.height();
            for (int i = 0; i < length; ++i) {
                if ((horizontal ? cell.pixel(i, at) : cell.pixel(at, i)) != background)
                    return true;
            }
        }
        return false;
    };
    const struct {
        int column;
        bool up, down, left, right;
    } cases[] = {
        {1, true, true, false, false},
        {3, false, false, true, true},
        {5, true, true, true, true},
        {7, true, true, true, true},
        {9, false, true, false, true},
    };
    for (const auto& c : cases) {
        const QImage cell = cells(view, row, c.column, 1);
        const int w = cell.width();
        const int h = cell.height();
        EXPECT_EQ(inkAlong(cell, true, 0, 0), c.up) << "top of column " << c.column;
        EXPECT_EQ(inkAlong(cell, true, h - 1, h - 1), c.down) << "bottom of column " << c.column;
        EXPECT_EQ(inkAlong(cell, false, 0, 1), c.left) << "left of column " << c.column;
        EXPECT_EQ(inkAlong(cell, false, w - 2, w - 1), c.right) << "right of column " << c.column;
    }
}

TEST_F(TerminalScreenTest, PeerLinesAndBlocksOfNeighbouringCellsJoinWithoutSeams)
{
    // Cells are a fraction of a pixel wide: where one cell's line meets the
    // next one's, the ink stays as deep as along the rest of the line (a
    // lighter pixel at each meeting is what makes tmux's separator dashed).
    // The program's cells take their width from the renditions' base font:
    // the shipped 10 points make them 8.42 px wide.
    testScheme().addAttributeStyle(0, 10);
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, shippedShell()));
    view->write(QStringLiteral("clear; printf '\\342\\224\\200%.0s' $(seq 40); echo; "
                               "printf '\\342\\226\\210%.0s' $(seq 40); echo; echo E''ND\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("\nEND")));
    view->edit()->viewport()->repaint();
    const QImage shot = view->edit()->viewport()->grab().toImage();
    const double cell = editor(view)->viewStyle().spaceWidth;
    const int last = int(std::floor(40 * cell)) - 2;
    for (const QString& shown : {QString(40, QChar(0x2500)), QString(40, QChar(0x2588))}) {
        const QImage row = rowImage(view, shot, lineHolding(view, shown));
        const QRgb background = row.pixel(row.width() - 2, 0);
        int line = -1;
        for (int y = 0; y < row.height() && line < 0; ++y) {
            if (row.pixel(int(cell / 2), y) != background)
                line = y;
        }
        ASSERT_GE(line, 0) << "no ink in " << shown.at(0).unicode();
        const QRgb ink = row.pixel(int(cell / 2), line);
        int lighter = 0;
        for (int x = 1; x <= last; ++x)
            lighter += row.pixel(x, line) != ink;
        EXPECT_EQ(lighter, 0) << std::hex << shown.at(0).unicode() << std::dec << ": pixels off the ink along "
                              << last << " (cell " << cell << ")";
    }
}

TEST_F(TerminalScreenTest, PeerUnderlinesTakeTheUnderlineColourUntilItIsReset)
{
    // vim and neovim mark spelling and diagnostics with an underline of its
    // own colour, in the colon form and the semicolon form alike; 59 gives
    // the underline the text's colour again.
    testScheme().addAttributeStyle(0, 10);
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, shippedShell()));
    view->write(QStringLiteral("clear; printf '\\033[4m\\033[58:2::255:0:0mRR\\033[m \\033[4;58;5;46mGG "
                               "\\033[59mTT\\033[m \\033[4;58;2;0;0;255m\\033[0;4mNN\\033[m E''ND\\n'\r"));
    const QString shown = QStringLiteral("RR GG TT NN END");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lineHolding(view, shown) >= 0; }));
    view->edit()->viewport()->repaint();
    const QImage shot = view->edit()->viewport()->grab().toImage();
    const QImage row = rowImage(view, shot, lineHolding(view, shown));
    const int baseline = editor(view)->viewStyle().ascent;
    // Pixels of two cells, below the baseline, near the colour.
    const auto inkOf = [&](int first, QColor wanted) {
        const QImage two = cells(view, row, first, 2);
        const QImage under = two.copy(0, baseline, two.width(), row.height() - baseline);
        int count = 0;
        for (int y = 0; y < under.height(); ++y) {
            for (int x = 0; x < under.width(); ++x) {
                const QColor c = under.pixelColor(x, y);
                count += std::abs(c.red() - wanted.red()) + std::abs(c.green() - wanted.green())
                             + std::abs(c.blue() - wanted.blue()) < 90;
            }
        }
        return count;
    };
    const double cell = editor(view)->viewStyle().spaceWidth;
    const struct {
        int first;
        QColor colour;
        bool drawn;
    } cases[] = {
        {0, Qt::red, true},           // 58:2::r:g:b
        {3, QColor(0, 255, 0), true}, // 58;5;46
        {6, Qt::red, false},          // 59: the text's colour
        {6, QColor(0, 255, 0), false},
        {9, Qt::blue, false},         // 0 resets it too, before 4 again
    };
    for (const auto& c : cases) {
        const int ink = inkOf(c.first, c.colour);
        if (c.drawn)
            EXPECT_GE(ink, int(cell)) << "cells " << c.first << " lack " << c.colour.name().toStdString();
        else
            EXPECT_EQ(ink, 0) << "cells " << c.first << " show " << c.colour.name().toStdString();
    }
}

} // namespace test_TerminalScreenTest
