// A real editor widget shown offscreen: text set through send is painted by
// the widget's own paint event, the bars follow the document both ways,
// failures inside a message reach the caller as the editor's status, and the
// call tip and completion list show in their own windows.
#include "text/widgets/tests/EditorWidgetFixture.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/LexingDriver.h"
#include "text/editor/CompletionItem.h"
#include "text/editor/CompletionItemList.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"
#include "text/widgets/CompletionList.h"
#include "widgets/ScrollBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QFontMetricsF>
#include <QImage>

#include <cmath>
#include <new>
#include <stdexcept>

namespace test_EditorWidgetTest {

namespace {

// A lexer that has lexed nothing yet: a paint asks it for the text it shows.
class UnlexedLexer : public LexingDriver {
public:
    using LexingDriver::LexingDriver;
    using LexingDriver::shownRange;
    void run(int64_t, const std::atomic<uint8_t>&) override {}
};

class UnlexedLanguage : public DocumentLanguage {
public:
    std::unique_ptr<LexingDriver> createLexer(Document& document) override
    {
        return std::make_unique<UnlexedLexer>(document.length());
    }
};

constexpr int kSetText = 2181;
constexpr int kReplaceSelection = 2170;
constexpr int kSetReadOnly = 2171;
constexpr int kSetStatus = 2382;

// Rows of the picture holding a pixel darker than mid-grey, inside x from..to.
std::vector<int> inkRows(const QImage& image, int from, int to)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = from; x < std::min(to, image.width()); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

QImage viewportPicture(EditorWidget* widget)
{
    return widget->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Scrolled to the end of a line of a megabyte, unwrapped, a view shows a
// few hundred bytes of it: those are what it asks the lexer for first, not
// the whole line (typed there, they would stay uncoloured for as long as the
// line takes to lex).
TEST(EditorWidget, ALongLineScrolledToItsEndAsksTheLexerForTheBytesShown)
{
    ShownEditor shown;
    UnlexedLanguage language;
    shown.setText(QByteArray("word ").repeated(200000) + "last");
    Document* document = shown.widget->editor()->document();
    document->setLanguage(&language);
    document->stopBackgroundTasks();
    const int64_t length = document->length();
    shown.widget->editor()->gotoPosition(length); // as Ctrl+End
    shown.widget->viewport()->grab();
    const auto [start, end] = static_cast<UnlexedLexer*>(document->lexer())->shownRange();
    EXPECT_GT(start, length - 4096);
    EXPECT_EQ(end, length);

    // Below a short line, as minified files ship with their licence line
    // first, and above another.
    shown.setText("/*! licence */\n" + QByteArray("word ").repeated(200000) + "last\nx = 1;\n");
    document->setLanguage(nullptr);
    document->setLanguage(&language);
    document->stopBackgroundTasks();
    const int64_t longEnd = document->positionFromLine(2) - 1;
    shown.widget->editor()->gotoPosition(longEnd);
    shown.widget->viewport()->grab();
    const auto [below, belowEnd] = static_cast<UnlexedLexer*>(document->lexer())->shownRange();
    EXPECT_GT(below, longEnd - 4096);
    EXPECT_LE(belowEnd, longEnd + 1);
}

TEST(EditorWidget, TextSetThroughSendIsPaintedOnTheFirstRows)
{
    ShownEditor shown;
    const int textStart = shown.widget->editor()->viewStyle().textStart;
    EXPECT_TRUE(inkRows(viewportPicture(shown.widget), textStart, 320).empty()) << "an empty document shows no ink";

    shown.setText("hello world\nsecond line");
    EXPECT_EQ(shown.widget->editor()->document()->length(), 23);
    const int lineHeight = shown.widget->editor()->lineHeight();
    const std::vector<int> rows = inkRows(viewportPicture(shown.widget), textStart, 320);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.front(), 0);
    EXPECT_LT(rows.back(), 2 * lineHeight) << "two lines of text stay in the first two rows";
    bool firstRow = false;
    bool secondRow = false;
    for (int y : rows) {
        firstRow = firstRow || y < lineHeight;
        secondRow = secondRow || y >= lineHeight;
    }
    EXPECT_TRUE(firstRow && secondRow);
}

TEST(EditorWidget, ScrollBarsFollowTheDocumentAndTheDocumentFollowsTheBar)
{
    ShownEditor shown;
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "line " + QByteArray::number(i) + '\n';
    shown.setText(text);
    EditorPlatform* editor = shown.widget->editor();
    ScrollBar* bar = shown.widget->verticalBar();
    const int64_t lines = editor->displayLineCount();
    ASSERT_EQ(lines, 201);
    EXPECT_EQ(bar->maximum64(), editor->scrollState().verticalBar().maximum());
    EXPECT_GT(bar->maximum64(), 150);
    EXPECT_LT(bar->maximum64(), lines);
    EXPECT_EQ(bar->pageStep(), editor->linesOnScreen(false));

    // The user moves the bar: the top row follows.
    bar->setValue64(120);
    EXPECT_EQ(editor->topDisplayLine(), 120);

    // The editor scrolls: the bar follows at the next paint.
    editor->setTopDisplayLine(40);
    shown.widget->viewport()->grab();
    EXPECT_EQ(bar->value64(), 40);

    // Fewer lines shrink the range again.
    shown.setText("short\n");
    EXPECT_EQ(bar->maximum64(), 0);
}

TEST(EditorWidget, ResizeIsReportedOnceWithTheLatestSize)
{
    ShownEditor shown;
    shown.view.resizedTo.clear();
    shown.widget->resize(300, 150);
    shown.widget->resize(280, 120);
    ShownEditor::settle();
    ASSERT_EQ(shown.view.resizedTo.size(), 1u);
    EXPECT_EQ(shown.view.resizedTo.front(), shown.widget->viewport()->size());
}

// An editor core that fails inside one made-up message, as a failed
// allocation deep in an edit would.
class FailingPlatform : public EditorPlatform {
public:
    explicit FailingPlatform(EditorWidget* owner) : EditorPlatform(owner) {}
    QVariant dispatchMessage(int32_t message, const QVariant& wParam, const QVariant& lParam) override
    {
        if (message == 99001)
            throw std::bad_alloc();
        if (message == 99002)
            throw std::runtime_error("broken");
        return EditorPlatform::dispatchMessage(message, wParam, lParam);
    }
};

class FailingWidget : public EditorWidget {
public:
    explicit FailingWidget(QWidget* parent)
        : EditorWidget(parent, Parts{[](EditorWidget* owner) { return std::make_unique<FailingPlatform>(owner); },
                                     nullptr})
    {
    }
};

TEST(EditorWidget, FailuresInsideAMessageBecomeTheStatusCallersRead)
{
    StandardLayoutScope layout;
    QWidget view;
    FailingWidget widget(&view);
    struct Case {
        int message;
        int status;
    } cases[] = {{99001, 2}, {99002, 1}};
    for (const Case& c : cases) {
        widget.send(kSetStatus, 0);
        EXPECT_EQ(widget.send(c.message), QVariant(0)) << c.message;
        EXPECT_EQ(widget.status(), c.status) << c.message;
    }
}

TEST(EditorWidget, RefusedTextIsNeverReportedAsSet)
{
    ShownEditor shown;
    shown.setText("kept");
    EXPECT_EQ(shown.widget->status(), 0);
    shown.widget->send(kSetReadOnly, true);
    shown.setText("replacement");
    EXPECT_EQ(shown.widget->status(), 1);
    EXPECT_EQ(shown.widget->editor()->document()->length(), 4);

    // Setting an empty document empty changes nothing and is no failure.
    shown.widget->send(kSetReadOnly, false);
    shown.widget->send(kSetStatus, 0);
    shown.setText("");
    shown.setText("");
    EXPECT_EQ(shown.widget->status(), 0);
    shown.widget->send(kReplaceSelection, QByteArray("x"));
    EXPECT_EQ(shown.widget->editor()->document()->length(), 1);
}

TEST(EditorWidget, TickAndIdleTimersExistOnlyWhileSwitchedOn)
{
    ShownEditor shown;
    EditorPlatform* editor = shown.widget->editor();
    editor->setTicking(false);
    EXPECT_FALSE(editor->isTicking());
    editor->setTicking(true);
    editor->setTicking(true);
    EXPECT_TRUE(editor->isTicking());
    editor->setTicking(false);
    EXPECT_FALSE(editor->isTicking());

    EXPECT_TRUE(editor->setIdle(true));
    EXPECT_TRUE(editor->setIdle(true));
    EXPECT_TRUE(editor->isIdling());
    // Nothing to wrap: one idle step finds wrapping complete and stops idling.
    editor->onIdle();
    EXPECT_FALSE(editor->isIdling());
}

TEST(EditorWidget, FocusStartsTheCaretAndItsTick)
{
    ShownEditor shown;
    EditorPlatform* editor = shown.widget->editor();
    editor->setTicking(false);
    shown.widget->setFocus();
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(shown.widget, &in);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_TRUE(editor->isTicking());
    EXPECT_TRUE(editor->caretState() & Editor::CaretActive);
    EXPECT_TRUE(shown.view.containerReasons & Tovik::SelectionChanged);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(shown.widget, &out);
    EXPECT_FALSE(editor->caretState() & Editor::CaretActive);
}

TEST(EditorWidget, CaretBlinksWithItsPeriodAndStaysOnWithoutBlink)
{
    ShownEditor shown;
    EditorPlatform* editor = shown.widget->editor();
    editor->setHasFocus(true);
    editor->setCaretPeriod(0.05);
    EXPECT_EQ(editor->caretState() >> 3, 100) << "the period is at least 100 ms";
    editor->setCaretPeriod(0.3);
    ASSERT_EQ(editor->caretState() >> 3, 300);
    auto phase = [editor] { return (editor->caretState() & Editor::CaretPhaseOn) != 0; };
    EXPECT_TRUE(phase());
    editor->tick();
    editor->tick();
    EXPECT_TRUE(phase());
    editor->tick();
    EXPECT_FALSE(phase()) << "three ticks of 100 ms make one period";
    for (int i = 0; i < 3; ++i)
        editor->tick();
    EXPECT_TRUE(phase());

    editor->setCaretBlink(false);
    for (int i = 0; i < 10; ++i) {
        editor->tick();
        EXPECT_TRUE(phase());
    }
    editor->setCaretBlink(true);
    EXPECT_TRUE(phase()) << "turning the blink on shows the caret at once";
}

TEST(EditorWidget, NumberMarginIsAsWideAsTheDigitsItShows)
{
    ShownEditor shown;
    EditorPlatform* editor = shown.widget->editor();
    ViewMargin margin;
    margin.setType(Tovik::MarginNumber);
    margin.setVisible(true);
    margin.setWidth(1);
    editor->viewStyle().margins.insert(editor->viewStyle().margins.begin(), margin);
    ViewMargin hidden = margin;
    hidden.setWidth(0);
    editor->viewStyle().margins.push_back(hidden);
    const double digit = QFontMetricsF(shown.scheme.defaultStyle()->font()).horizontalAdvance(QLatin1Char('9'));

    struct Case {
        QByteArray text;
        bool hex;
        int digits;
    } cases[] = {
        {QByteArray(8, '\n'), false, 1},
        {QByteArray(9, '\n'), false, 2},
        {QByteArray(120, '\n'), false, 3},
        {QByteArray(10, 'x'), true, 4},
        {QByteArray(70000, 'x'), true, 6},
    };
    for (const Case& c : cases) {
        editor->setHexMode(c.hex);
        shown.setText(c.text);
        editor->updateNumberMarginWidths();
        // One digit of room keeps numbers off the view's edge and offsets clear of the first byte.
        EXPECT_EQ(editor->viewStyle().margins.front().width(), static_cast<int>(std::ceil((c.digits + 1) * digit)))
            << c.text.size() << (c.hex ? " bytes" : " line ends");
        EXPECT_EQ(editor->viewStyle().margins.back().width(), 0) << "a margin of width 0 stays hidden";
    }
}

} // namespace

namespace {

TEST(EditorPlatform, ScrollBarPoliciesFocusAndCallTipWindow)
{
    ShownEditor shown;
    EditorWidget* widget = shown.widget;
    EditorPlatform* editor = widget->editor();

    editor->setScrollBarShown(Tovik::Vertical, false);
    EXPECT_EQ(widget->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(editor->isScrollBarAutomatic(Tovik::Vertical));
    editor->setScrollBarShown(Tovik::Vertical, true);
    EXPECT_TRUE(editor->isScrollBarAutomatic(Tovik::Vertical));
    editor->setScrollBarAlwaysOn(Tovik::Horizontal);
    editor->setScrollBarShown(Tovik::Horizontal, false);
    EXPECT_EQ(widget->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << "a bar forced on stays on";
    EXPECT_EQ(editor->scrollBar(Tovik::Horizontal), widget->horizontalBar());
    EXPECT_EQ(editor->scrollBar(Tovik::Vertical), widget->verticalBar());

    // No message hands out an address to call into.
    EXPECT_EQ(widget->send(2184), QVariant(0));
    EXPECT_EQ(widget->send(2185), QVariant(0));
    EXPECT_EQ(widget->send(2400), QVariant(0));

    // The tip's window is a top-level one: viewport coordinates become screen ones.
    shown.view.move(200, 150);
    ShownEditor::settle();
    const QPoint origin = widget->viewport()->mapToGlobal(QPoint(0, 0));
    ASSERT_NE(origin, QPoint(0, 0));
    QWidget* tip = editor->createCallTipWindow(Editor::Rectangle{10, 20, 110, 50});
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->geometry(), QRect(origin + QPoint(10, 20), QSize(100, 30)));
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(editor->createCallTipWindow(Editor::Rectangle{0, 0, 5, 5}), tip);
    EXPECT_EQ(tip->geometry(), QRect(origin, QSize(5, 5))) << "a tip shown again moves its window along";
}

TEST(EditorPlatform, PopupsShowAndAPressInTheTextClosesThem)
{
    ShownEditor shown;
    shown.scheme.add("calltip.text")->setBackground(QStringLiteral("#ffff00"));
    EditorWidget* widget = shown.widget;
    EditorPlatform* editor = widget->editor();
    shown.setText("alpha\nbeta\n");
    const auto press = [&] {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(60, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &event);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 5), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &release);
    };

    // A call tip for the second line: its own window below that line, painted by the tip.
    widget->send(2200, qlonglong(6), QByteArray("f(int x)"));
    ASSERT_TRUE(widget->send(2202).toBool());
    QPointer<QWidget> tip = editor->callTipWindow();
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->isVisible());
    const int viewportTop = widget->viewport()->mapToGlobal(QPoint(0, 0)).y();
    EXPECT_GT(tip->y(), viewportTop + editor->lineHeight()) << "below the top of the tip's line";
    const QImage painted = tip->grab().toImage();
    EXPECT_EQ(painted.pixelColor(painted.width() / 2, 1), QColor(255, 255, 0));
    press();
    EXPECT_FALSE(widget->send(2202).toBool());
    EXPECT_TRUE(tip.isNull()) << "a cancelled tip takes its window with it";

    // The completion list: the widget layer's list, closed by a press as well.
    auto items = std::make_shared<CompletionItemList>();
    items->position = 5;
    for (const char* text : {"alphabet", "alpine"}) {
        CompletionItem item;
        item.displayText = QString::fromLatin1(text);
        items->items.push_back(std::move(item));
    }
    widget->send(2100, QVariant::fromValue(items));
    EXPECT_TRUE(widget->send(2102).toBool());
    CompletionList* list = widget->findChild<CompletionList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    press();
    EXPECT_FALSE(widget->send(2102).toBool());
    EXPECT_FALSE(list->isVisible());
}

} // namespace

} // namespace test_EditorWidgetTest
