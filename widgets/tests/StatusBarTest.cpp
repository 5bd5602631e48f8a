/*
 * Checks a status bar that shows one message at a time, with "Ready" as its idle text, next to a
 * row of items built from property maps. Messages may run out on a timer and may carry a level
 * that style sheets can select on. Items are made by type name, and an init script in the map is
 * handed to a runner that is shared by all bars.
 */
#include "widgets/StatusBar.h"

#include "widgets/ToolButton.h"

#include "testing/TestSupport.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace test_StatusBarTest {

namespace {

// Leaves the key out when there is no script, so the bar sees a map without "init" and not one
// with an empty text.
QVariantMap item(const QString& type, const QString& init = QString())
{
    QVariantMap map{{"type", type}};
    if (!init.isEmpty())
        map.insert("init", init);
    return map;
}

// The bar's widgets from left to right as laid out.
QList<QWidget*> leftToRight(StatusBar& bar)
{
    // Positions exist only once the bar has been shown and the layout has run. Children are found
    // in the order of the object tree, which need not be the order on screen, hence the sort by x.
    bar.resize(800, 30);
    bar.show();
    TestSupport::spin(0);
    QList<QWidget*> out;
    for (QWidget* w : bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isVisible())
            out << w;
    }
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    return out;
}

} // namespace

TEST(StatusBar, MessagesTimerAndChangeSignal)
{
    StatusBar bar;
    EXPECT_EQ(bar.objectName(), "StatusBar");
    EXPECT_EQ(bar.messageLabel()->text(), "Ready");
    QSignalSpy changed(&bar, &QStatusBar::messageChanged);

    bar.showMessage(QString());
    EXPECT_EQ(changed.count(), 0) << "already shows Ready";

    bar.showMessage("Copying", 3000);
    ASSERT_NE(bar.messageTimer(), nullptr);
    EXPECT_TRUE(bar.messageTimer()->isActive());
    bar.showMessage("Copied", 0);
    EXPECT_EQ(bar.messageTimer(), nullptr) << "a message without timeout stays";
    bar.showMessage("Copied");
    // Two changes so far, "Copying" and the first "Copied"; the repeated text adds none.
    ASSERT_EQ(changed.count(), 2) << "the same text again is no change";
    EXPECT_EQ(changed.at(1).at(0).toString(), "Copied");

    bar.showMessage("Busy", 5);
    // After 5 milliseconds the timer clears the message. The label goes back to "Ready", but the
    // signal carries an empty text, so listeners can tell idle from a message.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return bar.messageLabel()->text() == "Ready"; }));
    EXPECT_EQ(bar.messageTimer(), nullptr);
    EXPECT_EQ(changed.last().at(0).toString(), QString()) << "clearing announces an empty text";
}

TEST(StatusBar, MessagesArePlainText)
{
    // Messages carry tool errors and host names; markup in them stays text.
    StatusBar bar;
    bar.showMessage("<img src=\"/tmp/fifo\"> could not connect");
    EXPECT_EQ(bar.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(bar.messageLabel()->text(), "<img src=\"/tmp/fifo\"> could not connect");
}

// Qt does not apply a style sheet's property selectors again when a property changes, so the bar
// has to repolish itself and its children. The label's colour shows whether that happened.
TEST(StatusBar, LevelRepolishesAndNeverSticksToReady)
{
    StatusBar bar;
    bar.setStyleSheet("QLabel { color: #000000; }"
                      "StatusBar[messageLevel=\"ErrorMessage\"] QLabel { color: #ff0000; }");
    bar.ensurePolished();
    bar.messageLabel()->ensurePolished();
    const auto colour = [&] { return bar.messageLabel()->palette().color(QPalette::WindowText); };
    ASSERT_EQ(colour(), QColor(0, 0, 0));

    bar.setMessageLevel("ErrorMessage");
    EXPECT_FALSE(bar.property("messageLevel").isValid()) << "Ready carries no level";

    bar.showMessage("Tool failed");
    bar.setMessageLevel("ErrorMessage");
    EXPECT_EQ(bar.messageLevel(), "ErrorMessage");
    EXPECT_EQ(colour(), QColor(255, 0, 0)) << "children are polished again";

    bar.showMessage("Next");
    EXPECT_EQ(bar.messageLevel(), "ErrorMessage") << "showMessage leaves the level";
    // Going back to "Ready" must remove the level too, or the idle text would stay red.
    bar.clearMessage();
    EXPECT_FALSE(bar.property("messageLevel").isValid());
    EXPECT_EQ(colour(), QColor(0, 0, 0));
}

TEST(StatusBar, ItemTypes)
{
    const struct {
        const char* type;
        bool made;
    } cases[] = {{"button", true}, {"label", true}, {"progressBar", false}, {"slider", false}, {"", false}};
    for (const auto& c : cases) {
        StatusBar bar;
        const QVariant made = bar.addItem(item(c.type));
        EXPECT_EQ(made.isValid(), c.made) << c.type;
        EXPECT_EQ(bar.itemCount(), c.made ? 1 : 0) << c.type;
        // The message label is always among the children, hence 2 with an item and 1 without. A
        // refused type may not leave a stray widget behind.
        EXPECT_EQ(bar.findChildren<QWidget*>().size(), c.made ? 2 : 1) << c.type;
    }

    StatusBar bar;
    auto* button = bar.addItem(item("button")).value<ToolButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_TRUE(button->autoRaise());
    auto* label = bar.addItem(item("label")).value<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->openExternalLinks());
    EXPECT_TRUE(label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
}

TEST(StatusBar, ItemPlacementAndCount)
{
    StatusBar bar;
    QWidget* a = bar.addItem(item("label")).value<QLabel*>();
    // Without an index the items go to the end: three after this call, five after the two placed
    // ones. With the message label that makes six widgets.
    bar.addItems({item("label"), item("button")});
    ASSERT_EQ(bar.itemCount(), 3);
    QWidget* first = bar.addItem(item("label"), 0).value<QLabel*>();
    QWidget* last = bar.addItem(item("button"), bar.itemCount()).value<ToolButton*>();
    const QList<QWidget*> order = leftToRight(bar);
    ASSERT_EQ(order.size(), 6);
    EXPECT_EQ(order.at(0), bar.messageLabel());
    EXPECT_EQ(order.at(1), first) << "index 0 goes right after the message";
    EXPECT_EQ(order.at(2), a);
    EXPECT_EQ(order.at(5), last) << "index equal to the count appends";

    // An item may be deleted from outside; the bar must notice and count four, not five.
    delete first;
    EXPECT_EQ(bar.itemCount(), 4);
}

TEST(StatusBar, InitScriptsGoThroughTheRunner)
{
    struct Call {
        QWidget* bar;
        QString source;
        QPointer<QWidget> item;
    };
    QList<Call> calls;
    StatusBar::setScriptRunner([&](QWidget* bar, const QString& source, QWidget* item) {
        calls.append({bar, source, item});
    });
    {
        StatusBar bar;
        QWidget* made = bar.addItem(item("label", "(function (w) { w.text = 'x' })")).value<QLabel*>();
        bar.addItem(item("button"));
        // A type that is refused produces no widget, so its script must not run either.
        bar.addItem(item("slider", "boom()"));
        ASSERT_EQ(calls.size(), 1) << "no script, or no item, no run";
        EXPECT_EQ(calls.at(0).bar, &bar);
        EXPECT_EQ(calls.at(0).source, "(function (w) { w.text = 'x' })");
        EXPECT_EQ(calls.at(0).item, made);
        EXPECT_EQ(bar.itemCount(), 2);
    }
    // The runner is static and holds a reference to the local list of calls, so it is removed
    // before that list goes out of scope.
    StatusBar::setScriptRunner(nullptr);
    StatusBar bar;
    EXPECT_TRUE(bar.addItem(item("label", "init()")).isValid()) << "without a runner the item is still made";
}

} // namespace test_StatusBarTest
