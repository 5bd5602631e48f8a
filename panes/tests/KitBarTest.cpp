/*
 * Tests the bar of kit buttons inside a main window that holds two kits, Terminal and Editor.
 * SetUp puts a KitBar factory into the hooks before the window is built, and the tests then find
 * the bar as the window's child. They check both directions: a button click switches the window's
 * kit stack, and a stack change checks the button. TearDown undoes the process-wide settings in
 * the opposite order.
 */
#include "PanesFixture.h"

#include "kit/KitHooks.h"
#include "panes/KitBar.h"

#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

namespace test_KitBarTest {

class KitBarTest : public TermViewFixture {
protected:
    void SetUp() override
    {
        previous_ = KitHooks::hooks();
        KitHooks::Hooks hooks = previous_;
        hooks.kitBar = [](MainWindow* window) -> KitSwitcher* { return new KitBar(window); };
        KitHooks::install(hooks);
        KitClasses::clear();
        KitClasses::registerWindow<TerminalWindow>(QStringLiteral("Terminal"));
        KitClasses::registerWindow<TerminalWindow>(QStringLiteral("Editor"));
        KitClasses::registerView<TerminalView>(QStringLiteral("Terminal"));
        KitPrompts::Askers askers;
        // Answers in place of a message box, which would wait for a click that never comes.
        askers.questionWithDontShowAgain = [](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                              bool* dontShowAgain) {
            *dontShowAgain = false;
            return QMessageBox::Yes;
        };
        KitPrompts::install(askers);
        window_.reset(new MainWindow);
        // The unique_ptr owns the window; if closing deleted it as well, it would be freed twice.
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->initialize();
        window_->addKit(QStringLiteral("Terminal"), true, QByteArray());
        window_->addKit(QStringLiteral("Editor"), false, QByteArray());
        window_->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes first, while the classes, askers and hooks it was built with are still
        // in place.
        window_.reset();
        KitPrompts::install(KitPrompts::Askers());
        KitClasses::clear();
        KitHooks::install(previous_);
    }

    KitHooks::Hooks previous_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(KitBarTest, ButtonsStandInOrderAndSwitchTheStackOnce)
{
    auto* bar = window_->findChild<KitBar*>(QStringLiteral("KitBar"));
    ASSERT_TRUE(bar);
    QToolButton* terminal = bar->buttonOf(0);
    QToolButton* editor = bar->buttonOf(1);
    ASSERT_TRUE(terminal && editor);
    EXPECT_EQ(terminal->property("kit").toString(), QStringLiteral("Terminal"));
    // One action for each of the two kits and one for the spacer.
    ASSERT_EQ(bar->actions().size(), 3);
    EXPECT_EQ(bar->widgetForAction(bar->actions().at(0)), terminal);
    EXPECT_EQ(bar->widgetForAction(bar->actions().at(1)), editor); // before the spacer
    EXPECT_TRUE(terminal->isChecked());

    QSignalSpy activated(bar, &KitSwitcher::kitActivated);
    terminal->click(); // already checked: exclusive, nothing happens
    EXPECT_EQ(activated.count(), 0);
    editor->click();
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.first().first().toInt(), 1);
    EXPECT_EQ(window_->kitStack()->currentIndex(), 1);
    bar->setCurrentKit(7); // no such entry
    EXPECT_TRUE(editor->isChecked());
    // The window's answer to a stack change checks the button and emits again.
    window_->kitStack()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(terminal->isChecked());
    // One for the click on editor and one for the stack change; setCurrentKit(7) added none.
    EXPECT_EQ(activated.count(), 2);
}

// The bar starts hidden; the kit windows' bar switch shows and hides it.
TEST_F(KitBarTest, TheKitWindowsShowAndHideTheBar)
{
    auto* bar = window_->findChild<KitBar*>(QStringLiteral("KitBar"));
    ASSERT_TRUE(bar);
    KitWindow* kit = window_->activeKit();
    ASSERT_TRUE(kit);
    // Asked of the kit window, not of the bar, since its switch and the main window must agree on
    // the bar's state.
    EXPECT_FALSE(kit->isVisible(QStringLiteral("KitBar")));
    kit->toggleBar(QStringLiteral("KitBar"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(window_->isVisible(QStringLiteral("KitBar")));
    kit->setBarVisible(QStringLiteral("KitBar"), false);
    EXPECT_FALSE(bar->isVisible());
}

} // namespace test_KitBarTest
