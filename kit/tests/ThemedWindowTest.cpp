#include "app/AppPaths.h"
#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "widgets/ProxyStyle.h"

#include <gtest/gtest.h>

#include <QDir>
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

private:
    QPalette palette_;
};

} // namespace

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
