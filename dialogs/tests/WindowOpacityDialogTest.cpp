#include "app/AbstractMainWindow.h"
#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"
#include "dialogs/WindowOpacityDialog.h"
#include "testing/FakeMainWindow.h"
#include "testing/TestProfile.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSlider>
#include <QTest>

#include <memory>

namespace test_WindowOpacityDialogTest {

namespace {

class WindowOpacityDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        installWindowOpacityDialog();
        app->setWindowFactory([] { return new FakeMainWindow; });
        window.reset(app->createWindow(QByteArray()));
        app->setWindowFactory(nullptr);
        window->show();
        app->setOption("application.windowOpacity", 0.6);
    }
    void TearDown() override { app->setOpacityDialogOpener(nullptr); }

    double stored() const { return globalConfig()->value("application.windowOpacity").toDouble(); }

    // The dialog the request opened: the window's only one.
    WindowOpacityDialog* openDialog()
    {
        app->setWindowOpacity(0, true);
        const auto dialogs = window->findChildren<WindowOpacityDialog*>();
        return dialogs.size() == 1 ? dialogs.first() : nullptr;
    }

    SuperApplication* app = superApp();
    TestProfile profile;
    std::unique_ptr<AbstractMainWindow> window;
};

} // namespace

TEST_F(WindowOpacityDialogTest, OpensOverTheWindowWithoutBlockingFromTheStoredOpacity)
{
    WindowOpacityDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->windowTitle(), "Window opacity");
    EXPECT_EQ(dialog->value(), 60);
    dialog->reject();
}

TEST_F(WindowOpacityDialogTest, MovingTheSliderAppliesAtOnceWithinATenthAndAWhole)
{
    WindowOpacityDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QSlider* slider = dialog->slider();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right); // a user's step
    EXPECT_EQ(slider->value(), 61);
    EXPECT_DOUBLE_EQ(stored(), 0.61);
    EXPECT_NEAR(window->windowOpacity(), 0.61, 0.01);

    const struct {
        int slider;
        double opacity;
    } cases[] = {{3, 0.1}, {0, 0.1}, {10, 0.1}, {75, 0.75}, {100, 1.0}};
    for (const auto& c : cases) {
        slider->setValue(c.slider);
        EXPECT_DOUBLE_EQ(stored(), c.opacity) << c.slider;
        EXPECT_NEAR(window->windowOpacity(), c.opacity, 0.01) << c.slider;
    }
    dialog->reject();
}

TEST_F(WindowOpacityDialogTest, EndingAppliesTheSliderOrTheStoredValueAndDeletesTheDialog)
{
    QPointer<WindowOpacityDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);
    dialog->slider()->setValue(5);
    EXPECT_DOUBLE_EQ(stored(), 0.1);
    dialog->accept(); // accepted: the slider itself, below the live floor
    EXPECT_DOUBLE_EQ(stored(), 0.05);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "deleted once closed";

    dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->value(), 5);
    dialog->slider()->setValue(80);
    app->setWindowOpacity(0.3, false);
    dialog->reject(); // closed: what the setting holds
    EXPECT_DOUBLE_EQ(stored(), 0.8);
    EXPECT_NEAR(window->windowOpacity(), 0.3, 0.01) << "the permanent request stores; the stored value did not change";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}

} // namespace test_WindowOpacityDialogTest
