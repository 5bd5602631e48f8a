/*
 * Checks which widgets hear of a theme change, how often and in which order. The fixture builds
 * two windows with nested children and puts one event filter on all of their widgets, so the log
 * holds a single sequence across both windows. A test sets a first theme, which sends nothing, and
 * then switches and reads the log.
 */
#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "app/ThemeChangeEvent.h"
#include "testing/TestProfile.h"
#include "testing/FakeMainWindow.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace test_ThemeSwitchTest {

namespace {

// Keeps, in arrival order, every widget that received a theme change.
class ThemeEventLog : public QObject {
public:
    // A widget that receives the event twice is listed twice, so count() reveals repeats and
    // indexOf() gives its place in the order.
    QList<QObject*> receivers;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == ThemeChangeEvent::Type)
            receivers.append(watched);
        // Returning false lets the event travel on to the widget, so logging doesn't change how it
        // is handled.
        return false;
    }
};

class ThemeSwitchTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"default", "alpha", "beta"})
            profile.writeShipped(QString("global/themes/%1/gui.theme").arg(name), "QWidget { }");
        ApplicationTheme::instance()->reset();
        app->setWindowFactory([] { return new FakeMainWindow; });
        for (int i = 0; i < 2; ++i) {
            AbstractMainWindow* window = app->createWindow(QByteArray());
            auto* panel = new QWidget(window);
            new QLabel("a", panel);
            // The second label sits one level deeper than the first, so the order is checked below
            // direct children too.
            new QLabel("b", new QWidget(panel));
            windows.append(window);
            watch(window);
            for (QWidget* child : window->findChildren<QWidget*>())
                watch(child);
        }
    }

    void TearDown() override
    {
        // The windows go while the filter object still exists, and before the factory and the
        // theme are reset.
        qDeleteAll(windows);
        app->setWindowFactory(nullptr);
        ApplicationTheme::instance()->reset();
    }

    void watch(QWidget* widget)
    {
        widget->installEventFilter(&log);
        widgets.append(widget);
    }

    SuperApplication* app = superApp();
    TestProfile profile;
    QList<AbstractMainWindow*> windows;
    QList<QWidget*> widgets;
    ThemeEventLog log;
};

} // namespace

TEST_F(ThemeSwitchTest, FirstThemeSendsNothing)
{
    app->setTheme("alpha");
    EXPECT_EQ(app->theme(), "alpha");
    EXPECT_TRUE(log.receivers.isEmpty());
    // "default" has a theme file as well, but themes() leaves it out.
    EXPECT_EQ(app->themes(), (QStringList{"alpha", "beta"}));
}

TEST_F(ThemeSwitchTest, ASwitchReachesEveryWidgetOnceChildrenBeforeTheirWindow)
{
    app->setTheme("alpha");
    // The settings path: the theme re-announces the key with force, which must
    // not switch or send again.
    app->setOption("application.themeGui", "beta");
    EXPECT_EQ(app->theme(), "beta");
    ASSERT_EQ(log.receivers.size(), widgets.size());
    for (QWidget* widget : qAsConst(widgets))
        EXPECT_EQ(log.receivers.count(widget), 1) << widget->metaObject()->className();
    for (AbstractMainWindow* window : qAsConst(windows)) {
        const int at = log.receivers.indexOf(window);
        for (QWidget* child : window->findChildren<QWidget*>())
            EXPECT_LT(log.receivers.indexOf(child), at);
    }
    // The first window comes before any child of the second, so one window is finished before the
    // next begins.
    EXPECT_LT(log.receivers.indexOf(windows[0]), log.receivers.indexOf(windows[1]->findChildren<QWidget*>().first()));

    // The same name again, an unknown one and the base theme switch nothing.
    log.receivers.clear();
    app->setTheme("beta");
    app->setOption("application.themeGui", "beta", true);
    app->setTheme("nonesuch");
    app->setTheme("default");
    app->setOption("application.themeGui", QVariant(), true);
    EXPECT_TRUE(log.receivers.isEmpty());
    EXPECT_EQ(app->theme(), "beta");
}

} // namespace test_ThemeSwitchTest
