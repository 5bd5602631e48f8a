/*
 * Checks the window opacity dialog from the application's request to open it through to its
 * deletion. The slider counts in percent while the option "application.windowOpacity" holds a
 * fraction, so 60 stands for 0.6. A slider move is expected to reach the stored option, the window
 * and the label at once, which is why closing has nothing left to apply. The fixture installs the
 * dialog's opener, creates one window and stores 0.6 as the starting point.
 */
#include "app/AbstractMainWindow.h"
#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"
#include "dialogs/WindowOpacityDialog.h"
#include "testing/FakeMainWindow.h"
#include "testing/TestProfile.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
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
        // The factory is needed for this one window only and is taken out again right after.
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
        // Null for no dialog and also for several, so a request that opened two would fail the
        // caller's check.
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
    // openDialog() has returned while the dialog is still showing, so opening it did not wait for
    // an answer.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->windowTitle(), "Window Opacity");
    EXPECT_EQ(dialog->value(), 60);
    dialog->reject();
}

TEST_F(WindowOpacityDialogTest, MovingTheSliderAppliesAndLabelsAtOnceWithinATenthAndAWhole)
{
    WindowOpacityDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QSlider* slider = dialog->slider();
    slider->setFocus();
    // One arrow key step is 10, which takes the slider from 60 to 70.
    QTest::keyClick(slider, Qt::Key_Right); // a user's step
    EXPECT_EQ(slider->value(), 70);
    EXPECT_DOUBLE_EQ(stored(), 0.7);
    // The tolerance is needed because QWidget keeps its opacity in 8 bits: 0.7 becomes 178 of 255,
    // about 0.698.
    EXPECT_NEAR(window->windowOpacity(), 0.7, 0.01);

    // 3 lies below the slider's minimum and ends up as 10, hence 0.1; the final 10 reaches the
    // same end from the top of the range.
    const struct {
        int slider;
        double opacity;
        const char* label;
    } cases[] = {{3, 0.1, "Transparent"}, {55, 0.55, "0.55"}, {100, 1.0, "Opaque"}, {10, 0.1, "Transparent"}};
    for (const auto& c : cases) {
        slider->setValue(c.slider);
        EXPECT_DOUBLE_EQ(stored(), c.opacity) << c.slider;
        EXPECT_NEAR(window->windowOpacity(), c.opacity, 0.01) << c.slider;
        EXPECT_EQ(dialog->valueLabel()->text(), c.label) << c.slider;
    }
    dialog->reject();
}

TEST_F(WindowOpacityDialogTest, StartsFromTheStoredOpacityClampedWhileTheLabelShowsIt)
{
    // With nothing stored the dialog starts opaque. A stored 0.05 is below the slider's range, so
    // the slider stands at 10 while the label still reads 0.05.
    const struct {
        QVariant stored;
        int slider;
        const char* label;
    } cases[] = {{QVariant(), 100, "Opaque"}, {0.55, 55, "0.55"}, {0.05, 10, "0.05"}};
    for (const auto& c : cases) {
        app->setOption("application.windowOpacity", c.stored);
        // Built anew for each case, since the starting value is taken when the dialog is created.
        WindowOpacityDialog dialog(nullptr);
        EXPECT_EQ(dialog.value(), c.slider);
        EXPECT_EQ(dialog.valueLabel()->text(), c.label);
    }
}

TEST_F(WindowOpacityDialogTest, ClosingKeepsTheLastSliderValueAndDeletesTheDialog)
{
    QPointer<WindowOpacityDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);
    dialog->slider()->setValue(80);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
    EXPECT_DOUBLE_EQ(stored(), 0.8);
    EXPECT_NEAR(window->windowOpacity(), 0.8, 0.01);
    // Deferred deletes wait for an event loop, and none runs here, so they are delivered by hand
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "deleted once closed";
}

} // namespace test_WindowOpacityDialogTest
