// The pop-up frame with a menu of its own open, in a real window: the
// offscreen platform hands window activation to every menu it shows, which
// an X server does not, so only here does the menu stay part of the pop-up.
// Run under X by TabUnderXRun.

#include "testing/TestSupport.h"
#include "widgets/PopupWidget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace test_PopupUnderXTest {

TEST(PopupUnderX, EscapeClosesTheMenuFirstThenThePopup)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display; TabUnderXRun starts one";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    const auto escape = [] { return QProcess::execute("xdotool", {"key", "Escape"}) == 0; };

    std::unique_ptr<QWidget> window(new QWidget);
    window->setGeometry(60, 60, 400, 300);
    auto* anchor = new QToolButton(window.get());
    anchor->setGeometry(100, 20, 40, 24);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window->isActiveWindow(); }));
    anchor->setFocus();

    QPointer<PopupWidget> popup = new PopupWidget(anchor);
    auto* content = new QWidget;
    (new QVBoxLayout(content))->addWidget(new QLabel("icons"));
    popup->setWidget(content);
    popup->showAt(PopupWidget::Centred, PopupWidget::Below);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return popup && popup->isVisible(); }));

    QPointer<QMenu> menu = new QMenu(popup);
    menu->addAction("one");
    menu->popup(popup->mapToGlobal(QPoint(10, 40)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::activePopupWidget() == menu.data(); }));
    TestSupport::spin(50);
    ASSERT_TRUE(popup) << "opening its own menu keeps the pop-up";

    ASSERT_TRUE(escape());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !menu || !menu->isVisible(); }));
    TestSupport::spin(50);
    ASSERT_TRUE(popup) << "the first Escape only closes the menu";
    EXPECT_TRUE(popup->isVisible());

    ASSERT_TRUE(escape());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !popup; }));
}

} // namespace test_PopupUnderXTest
