#include "app/AppPaths.h"
#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "widgets/ProxyStyle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QImage>

namespace test_ThemedWindowTest {

namespace {

// The shipped application folder with its themes, for one test; the theme,
// style sheet and palette are put back afterwards.
class ShippedThemes {
public:
    ShippedThemes()
        : palette_(QApplication::palette())
    {
        const QString themes = TestSupport::shippedPath("global/themes");
        if (!themes.isEmpty())
            AppPaths::setApplicationFolder(QDir::cleanPath(themes + "/../.."));
        ApplicationTheme::instance()->reset();
    }
    ~ShippedThemes()
    {
        ApplicationTheme::instance()->reset();
        qApp->setStyleSheet(QString());
        QApplication::setPalette(palette_);
        AppPaths::setApplicationFolder(QString());
    }

    // What the program is before its first theme: as it starts.
    void unthemed()
    {
        ApplicationTheme::instance()->reset();
        qApp->setStyleSheet(QString());
        QApplication::setPalette(palette_);
    }

private:
    QPalette palette_;
};

// A terminal kit with a pane docked on each side, its status bar and tool
// bars, shown and painted: how it looks.
QImage lookOf(MainWindow& window)
{
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.initialize();
    window.addKit(QStringLiteral("Terminal"), true, QByteArray());
    KitWindow* kit = window.findKit(QStringLiteral("Terminal"));
    for (const char* pane : {"ExplorerPane", "SessionPane", "OutputPane"})
        kit->setPaneVisible(QLatin1String(pane), true);
    window.resize(640, 480);
    window.show();
    QApplication::processEvents();
    return window.grab().toImage();
}

} // namespace

// Switching the theme while the window is open must look exactly as a start
// with that theme: no text left in the old colours on the new backgrounds,
// no pane left with the old background.
TEST(ThemedWindow, ASwitchWhileRunningLooksAsAStartWithThatTheme)
{
    TestProfile profile;
    ShippedThemes shipped;
    qApp->setStyle(new ProxyStyle("fusion"));
    const QFont font = QApplication::font();
    QFont pinned(QStringLiteral("DejaVu Sans"));
    pinned.setPointSize(9);
    QApplication::setFont(pinned);
    const QStringList themes = ApplicationTheme::instance()->themes();
    ASSERT_GE(themes.size(), 2);
    for (const QString& from : themes) {
        for (const QString& to : themes) {
            if (from == to)
                continue;
            shipped.unthemed();
            superApp()->setTheme(from);
            MainWindow running;
            lookOf(running);
            superApp()->setTheme(to);
            QApplication::processEvents();
            const QImage switched = running.grab().toImage();

            shipped.unthemed();
            superApp()->setTheme(to);
            MainWindow started;
            const QImage fresh = lookOf(started);
            EXPECT_TRUE(switched == fresh) << from.toStdString() << " to " << to.toStdString();
        }
    }
    QApplication::setFont(font);
}

// The program's own window under the program's style with a shipped theme:
// the first thing a person sees. An off-screen or unfocused window paints with
// the palette's inactive group, so a theme must colour that group too.
TEST(ThemedWindow, TheMainWindowTakesTheThemesWindowColour)
{
    TestProfile profile;
    ShippedThemes shipped;
    qApp->setStyle(new ProxyStyle("fusion"));
    for (const QString& name : ApplicationTheme::instance()->themes()) {
        superApp()->setTheme(name);
        MainWindow window;
        window.resize(200, 150);
        window.show();
        const QColor seen = window.grab().toImage().pixelColor(100, 75);
        EXPECT_EQ(seen, QApplication::palette().color(QPalette::Active, QPalette::Window))
            << name.toStdString() << " " << seen.name().toStdString();
    }
    EXPECT_EQ(ApplicationTheme::instance()->themes(), QStringList({"dark", "light"}));
}

} // namespace test_ThemedWindowTest
