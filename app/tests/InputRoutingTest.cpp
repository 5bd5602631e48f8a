/*
 * Checks what SuperApplication does with events once it is installed as an event filter on itself:
 * recording the time of input, offering keys to kits, sending wheel events to the list view under
 * the pointer, swallowing status tips and bringing back a hidden cursor. Tests send synthetic
 * events with sendEvent, which passes them through the application's filters before the receiver's
 * own. Time comes from the fixture's clock member, so tests move it by assignment. The application
 * object outlives each test, so TearDown has to undo what SetUp and the test changed on it.
 */
#include "app/AbstractKitWindow.h"
#include "app/SuperApplication.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "testing/FakeMainWindow.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QStringListModel>
#include <QWheelEvent>

#include <limits>

namespace test_InputRoutingTest {

namespace {

// Counts the events of the types that input routing cares about.
class EventLog : public QObject {
public:
    QList<QEvent::Type> seen;
    bool consume = false;

    // Returns false so that watched receivers still get their events. Filters on the application
    // run before filters on the receiver, so an empty log means that the event was stopped
    // earlier.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::StatusTip:
        case QEvent::MouseButtonPress:
            seen.append(event->type());
            break;
        default:
            break;
        }
        return false;
    }
};

class RecordingKit : public AbstractKitWindow {
public:
    using AbstractKitWindow::AbstractKitWindow;
    QList<QObject*> watched;
    bool consume = false;

    // Notes each key offered to the kit with its original receiver; consume then decides whether
    // the key ends here or travels on.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            watched.append(object);
        return consume;
    }
};

// Takes the keys it gets, so that they do not travel on to its parents.
class KeyTaker : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
};

class InputRoutingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads the member at each call and captures this, so TearDown must clear it
        // before the fixture dies.
        app->setClock([this] { return clock; });
        app->setLockScreenTimeout(0);
        app->setWindowFactory([] { return new FakeMainWindow; });
        window = app->createWindow(QByteArray());
        app->installEventFilter(app);
    }

    void TearDown() override
    {
        app->removeEventFilter(app);
        delete window;
        app->setWindowFactory(nullptr);
        app->setActiveKitOf(nullptr);
        app->setClock(nullptr);
        app->setLockScreenTimeout(0);
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    static bool pressKey(QObject* receiver)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        return QApplication::sendEvent(receiver, &press);
    }

    static void moveMouse(QObject* receiver)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &move);
    }

    SuperApplication* app = superApp();
    TestProfile profile;
    AbstractMainWindow* window = nullptr;
    int64_t clock = 1000;
};

} // namespace

TEST_F(InputRoutingTest, InputCountsAlsoWhileNoLockTimeoutIsSet)
{
    QWidget* widget = new QWidget(window);
    clock = 2000;
    pressKey(widget);
    EXPECT_EQ(app->lastInputTime(), 2000) << "timeout 0: recorded all the same";
    EXPECT_FALSE(app->isLockScreenDue(2000 + 100000000)) << "but nothing locks";

    // Turned on after that key, the timeout runs from it.
    clock = 30000;
    app->setLockScreenTimeout(2);
    // The timeout is given in minutes: 2 gives 120000 ms. Counted from the key at 2000, exactly
    // 120000 ms later is not yet due, one millisecond more is.
    EXPECT_FALSE(app->isLockScreenDue(2000 + 120000));
    EXPECT_TRUE(app->isLockScreenDue(2000 + 120001));

    // A mouse move over any object counts, widget or not.
    QObject plain;
    // The clock steps back from 30000 here, and the recorded time follows it rather than keeping
    // the largest value.
    clock = 3000;
    moveMouse(&plain);
    EXPECT_EQ(app->lastInputTime(), 3000);

    // So does a key in a modal dialog.
    QDialog dialog(window);
    dialog.setWindowModality(Qt::WindowModal);
    clock = 4000;
    pressKey(new QWidget(&dialog));
    EXPECT_EQ(app->lastInputTime(), 4000);

    app->setLockScreenTimeout(-1);
    EXPECT_FALSE(app->isLockScreenDue(4000 + 100000000));
}

TEST_F(InputRoutingTest, TimeoutsTooLongForMillisecondsSaturate)
{
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    constexpr int64_t least = std::numeric_limits<int64_t>::min();
    // The largest number of minutes that still fits in milliseconds: 9223372036854775807 / 60000
    // gives 153722867280912. One more overflows and is clamped to the limit of the same sign.
    constexpr qlonglong lastWhole = most / 60000;
    const struct {
        QVariant minutes;
        int64_t timeout;
    } cases[] = {
        {qlonglong(lastWhole), lastWhole * 60000},
        {qlonglong(lastWhole + 1), most},
        {std::numeric_limits<qlonglong>::max(), most},
        {qlonglong(-lastWhole - 1), least},
        {std::numeric_limits<qlonglong>::min(), least},
        // From the settings file a large number may come as a double.
        {2e14, most},
        {1e300, most},
        {-1e300, least},
    };
    for (const auto& c : cases) {
        // The setter is called directly only for the whole-number rows; every row also goes
        // through optionChanged, the route by which a changed setting arrives.
        if (c.minutes.userType() == QMetaType::LongLong) {
            app->setLockScreenTimeout(c.minutes.toLongLong());
            EXPECT_EQ(app->lockScreenTimeout(), c.timeout) << c.minutes.toLongLong();
        }
        emit app->optionChanged("application.lockScreenTimeout", c.minutes);
        EXPECT_EQ(app->lockScreenTimeout(), c.timeout) << "setting " << c.minutes.toString().toStdString();
        // A thousand years after the last input is still not due. Adding a saturated timeout to
        // the last input time would overflow, so the check must not wrap round into an early lock.
        EXPECT_FALSE(app->isLockScreenDue(app->lastInputTime() + 1000LL * 60 * 60 * 24 * 365 * 1000))
            << c.minutes.toString().toStdString();
    }
}

TEST_F(InputRoutingTest, KeysGoToTheOwningKitFirstExceptInMenusAndModalDialogs)
{
    auto* kit = new RecordingKit(window);
    auto* active = new RecordingKit(window);
    // Stands in for the lookup of the window's active kit, and gives a kit other than the one
    // around inKit, so the two records tell which route a key took.
    app->setActiveKitOf([active](AbstractMainWindow*) -> QObject* { return active; });
    auto* inKit = new KeyTaker(kit);
    auto* loose = new KeyTaker(window);
    auto* menu = new QMenu(window);
    auto* dialog = new QDialog(window);
    dialog->setWindowModality(Qt::ApplicationModal);
    auto* inDialog = new KeyTaker(dialog);
    EventLog widgetLog;
    inKit->installEventFilter(&widgetLog);

    pressKey(inKit);
    EXPECT_EQ(kit->watched, QList<QObject*>{inKit});
    EXPECT_EQ(widgetLog.seen.size(), 1) << "the kit let it through";

    kit->consume = true;
    EXPECT_TRUE(pressKey(inKit));
    EXPECT_EQ(kit->watched.size(), 2);
    EXPECT_EQ(widgetLog.seen.size(), 1) << "the kit took it: the widget never sees it";

    pressKey(loose);
    EXPECT_EQ(active->watched, QList<QObject*>{loose}) << "outside a kit: the window's active kit";

    // The menu and the dialog are children of the window, yet neither kit is offered their keys,
    // so both counts stay as they were.
    pressKey(menu);
    pressKey(inDialog);
    EXPECT_EQ(active->watched.size(), 1);
    EXPECT_EQ(kit->watched.size(), 2);

    // Not a widget: the window system's own objects are not routed.
    QObject plain;
    pressKey(&plain);
    EXPECT_EQ(active->watched.size(), 1);
}

TEST_F(InputRoutingTest, WheelScrollsTheListViewUnderThePointer)
{
    auto* editor = new QWidget(window);
    window->setCentralWidget(editor);
    // Created first and also marked as under the pointer, but hidden below: the search has to pass
    // over views that are not visible.
    auto* hidden = new QListView(window);
    auto* list = new QListView(window);
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows.append(QString(300, QChar('a' + i % 26)));
    QStringListModel model(rows);
    for (QListView* view : {hidden, list}) {
        view->setModel(&model);
        view->setGeometry(0, 0, 120, 120);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Qt normally sets this attribute from real pointer movement; set by hand, it places the
        // pointer over both views without one.
        view->setAttribute(Qt::WA_UnderMouse);
    }
    window->show();
    hidden->hide();
    QApplication::processEvents();
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    ASSERT_TRUE(list->horizontalScrollBar()->isVisible());
    EventLog editorLog;
    editor->installEventFilter(&editorLog);

    // An angle of 120 is one notch of a common wheel; negative y scrolls down and negative x to
    // the right, which raises the bar's value.
    auto wheel = [](QWidget* receiver, QPoint angle) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        return QApplication::sendEvent(receiver, &event);
    };
    EXPECT_TRUE(wheel(editor, QPoint(0, -120)));
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(editorLog.seen.isEmpty()) << "the editor gets nothing";

    EXPECT_TRUE(wheel(editor, QPoint(-120, 0)));
    EXPECT_GT(list->horizontalScrollBar()->value(), 0);

    // Addressed to the list view itself: normal delivery.
    EventLog listLog;
    list->viewport()->installEventFilter(&listLog);
    wheel(list->viewport(), QPoint(0, -120));
    EXPECT_EQ(listLog.seen, QList<QEvent::Type>{QEvent::Wheel});

    // Nothing under the pointer: the editor gets its own wheel.
    list->setAttribute(Qt::WA_UnderMouse, false);
    wheel(editor, QPoint(0, -120));
    EXPECT_EQ(editorLog.seen, QList<QEvent::Type>{QEvent::Wheel});
}

TEST_F(InputRoutingTest, StatusTipsAreNeverShown)
{
    auto* widget = new QWidget(window);
    EventLog log;
    widget->installEventFilter(&log);
    QStatusTipEvent tip("tip");
    EXPECT_TRUE(QApplication::sendEvent(widget, &tip));
    EXPECT_TRUE(log.seen.isEmpty());
}

TEST_F(InputRoutingTest, HiddenCursorShowsAgainOnMouseInput)
{
    app->hideCursor();
    // Hiding twice must push only one override cursor, or the single mouse move below would leave
    // a blank one behind.
    app->hideCursor();
    ASSERT_TRUE(app->isCursorHidden());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);

    // Keys leave it hidden; one mouse move shows it, with nothing left pushed.
    pressKey(window);
    EXPECT_TRUE(app->isCursorHidden());
    moveMouse(window);
    EXPECT_FALSE(app->isCursorHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // showCursor pops whatever override is active.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    app->showCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace test_InputRoutingTest
