#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontInfo>

namespace test_WidgetsTestApplication {

// The widget tests measure and paint text (elided labels, row sizes, grabbed
// pixels): they do it in one pinned font, never in whatever fontconfig picks
// on the machine they run on.
QApplication* createTestApplication(int& argc, char** argv)
{
    auto* application = new QApplication(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    QApplication::setFont(font);
    return application;
}

TEST(WidgetsTestApplication, TextIsMeasuredInThePinnedFont)
{
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"))
        << "fonts-dejavu-core is not installed (scripts/setup)";
}

} // namespace test_WidgetsTestApplication
