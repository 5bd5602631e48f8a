/*
 * Checks how a kit window reacts to keys, close requests, focus changes and tooltip requests. Most
 * events are built by hand and given to eventFilter() or sendEvent(), so results do not depend on
 * real input. The encoding of keys is tested from a table without a window. The other tests run in
 * a main window whose action engine is a test double, which records the keys it is sent and holds
 * the bindings.
 */
#include "kit/KitFactory.h"
#include "kit/KitHooks.h"
#include "kit/tests/KitFixture.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QSignalSpy>
#include "widgets/StatusBar.h"

namespace test_KitWindowEventsTest {

TEST(KitWindowKeys, KeyUnitsFollowTheKeyMapsEncoding)
{
    // The low byte is the character or key, and the high byte adds 2 for Shift, 4 for Control, 8
    // for Alt and 1 for a key without a printable character. Ctrl+Shift+1 with the text "!" is
    // 0x0400 + 0x0200 + 0x21 = 0x0621. Shift alone adds nothing to a printable character, since
    // "A" already shows it. Keys that cannot be encoded give 0.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        uint16_t unit;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", 'a'},
        {Qt::Key_A, Qt::ShiftModifier, "A", 'A'},
        {Qt::Key_A, Qt::ControlModifier, "\x01", 0x0441},
        {Qt::Key_F1, Qt::NoModifier, "", 0x0130},
        {Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, "!", 0x0621},
        // A letter with Shift and another modifier, whatever the case of the
        // text the window system gave it.
        {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, "\x10", 0x0650},
        {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, "P", 0x0650},
        {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, "p", 0x0650},
        {Qt::Key_P, Qt::AltModifier | Qt::ShiftModifier, "p", 0x0A50},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", 0x0301},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", 0x0104},
        {Qt::Key_unknown, Qt::NoModifier, "", 0},
        {0x00123456, Qt::NoModifier, "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KitWindow::keyUnit(c.key, c.modifiers, QString::fromLatin1(c.text)), c.unit) << c.key;
}

// Rebuilds the main window around a test action engine, with a terminal kit first and an editor
// kit second.
class KitWindowEventsTest : public KitFixture {
protected:
    void SetUp() override
    {
        KitFixture::SetUp();
        // Starts from the hooks the base left in place and changes one of them, so the others keep
        // working.
        KitHooks::Hooks hooks = KitHooks::hooks();
        saved = hooks;
        hooks.actionEngine = [this](MainWindow* w) -> ActionEngine* {
            engine = new TestActionEngine(w);
            return engine;
        };
        // The hook has to be in place before the new main window exists, or that window would get
        // its engine from the old one.
        KitHooks::install(hooks);
        window.reset(new MainWindow);
        // The fixture's smart pointer owns the window, so Qt must not delete it as well when it
        // closes.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->initialize();
        window->addKit("Terminal", true, QByteArray());
        window->addKit("Editor", false, QByteArray());
    }

    void TearDown() override
    {
        KitFixture::TearDown();
        // The installed hook captures this fixture, so it must not stay behind after the test.
        KitHooks::install(saved);
    }

    KitHooks::Hooks saved;
    // Null until the hook has run for the new window.
    TestActionEngine* engine = nullptr;
};

TEST_F(KitWindowEventsTest, KeysGoToTheKeyMapFirstAndOnlyTakenOnesStop)
{
    // The key map takes each unit as decimal text: 0x0441, Ctrl+A, becomes "1089".
    engine->addKeys({QVariantMap{{"keys", QString::number(0x0441)}}}, 0);
    TestView* view = open(terminal(), "ssh://host");
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "\x01");
    EXPECT_TRUE(terminal()->eventFilter(view, &ctrlA));
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    // The key map sees this key too, as the record below shows, but has no binding for it. False
    // lets the event go on to the view.
    EXPECT_FALSE(terminal()->eventFilter(view, &plain));
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(terminal()->eventFilter(view, &shift));
    EXPECT_EQ(engine->pressed, (QList<uint16_t>{0x0441, 'b'})) << "a modifier alone is not sent";
    EXPECT_EQ(terminal()->pendingKeys(), QVariant(2)) << "the window keeps the key map's record";
}

TEST_F(KitWindowEventsTest, AViewKeepsItsKeysButMenuMnemonicsStillOpenMenus)
{
    TestView* view = open(terminal(), "ssh://host");
    terminal()->menuBar()->addMenu("&File");
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
    // firing a shortcut. That is how the view keeps Ctrl+N.
    QKeyEvent ctrl(QEvent::ShortcutOverride, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(terminal()->eventFilter(view, &ctrl));
    EXPECT_TRUE(ctrl.isAccepted());
    // Alt+F matches the mnemonic of "&File" added above, so it is not claimed and the menu can
    // still open.
    QKeyEvent altF(QEvent::ShortcutOverride, Qt::Key_F, Qt::AltModifier);
    EXPECT_FALSE(terminal()->eventFilter(view, &altF));
    // The same key from the status bar is left alone, because it does not come from a view.
    QKeyEvent outside(QEvent::ShortcutOverride, Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(terminal()->eventFilter(terminal()->kitStatusBar(), &outside));

    QWidget box;
    auto* edit = new QLineEdit(&box);
    auto* list = new QListView(&box);
    // The property on the list makes Alt with a digit belong to the line edit beside it, so the
    // filter claims Alt+1.
    list->setProperty("altDigitSelection", true);
    QKeyEvent altOne(QEvent::ShortcutOverride, Qt::Key_1, Qt::AltModifier);
    EXPECT_TRUE(terminal()->eventFilter(edit, &altOne));
}

TEST_F(KitWindowEventsTest, ClosingAsksEachDocumentOnceAndStopsAtARefusal)
{
    TestView* view = open(editor(), "/tmp/doc.txt");
    KitView* clone = editor()->cloneViewInto(view, false, nullptr);
    clone->loadIfPending();
    TestSupport::spin(20);
    TestView* refusing = open(editor(), "/tmp/modified.txt");
    TestView* after = open(editor(), "/tmp/after.txt");
    refusing->refuseClose = true;
    QCloseEvent refused;
    // The request reaches the first document, skips its clone, and ends at the refusal. The last
    // view is therefore never asked, and no history is written for a window that stays open.
    QCoreApplication::sendEvent(editor(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(view->confirmCount, 1) << "a document in two tabs is asked once";
    EXPECT_EQ(after->confirmCount, 0);
    EXPECT_EQ(TestKitConfig::editor()->historyWrites, 0);

    refusing->refuseClose = false;
    const int writes = TestKitConfig::editor()->historyWrites;
    QCloseEvent accepted;
    QCoreApplication::sendEvent(editor(), &accepted);
    EXPECT_TRUE(accepted.isAccepted());
    // The accepted close writes the history exactly once, however many views the window holds.
    EXPECT_EQ(TestKitConfig::editor()->historyWrites, writes + 1);
}

TEST_F(KitWindowEventsTest, FocusChangesAnnounceViewsOfEveryWindow)
{
    window->show();
    TestView* one = open(terminal(), "one");
    TestView* two = open(terminal(), "two");
    // These two spies watch the editor window although both views live in the terminal window, so
    // they count focus changes that are announced across windows.
    QSignalSpy lost(editor(), &KitWindow::viewLostFocus);
    QSignalSpy got(editor(), &KitWindow::viewGotFocus);
    QSignalSpy activated(terminal(), &KitWindow::viewActivated);
    one->activate();
    TestSupport::spin(20);
    two->activate();
    TestSupport::spin(20);
    // Lower bounds are used because focus may change more often than the two activations ask for.
    // The last activated view is what has to be exact.
    EXPECT_GE(lost.count(), 1);
    EXPECT_GE(got.count(), 2);
    ASSERT_GE(activated.count(), 1);
    EXPECT_EQ(kitViewFromVariant(activated.last().first()), two);
}

TEST_F(KitWindowEventsTest, TheFocusModeButtonShowsItsShortcut)
{
    window->show();
    QAction* toggle = engine->findOrCreateAction("Window.ToggleFocusMode");
    // The binding is added after the window was built, so the button's text has to be composed
    // when the tooltip is requested.
    engine->bindings.insert({"Window.ToggleFocusMode", int(Tovik::WidgetMode)}, "Ctrl+Shift+F");
    Q_UNUSED(toggle);
    QWidget* button = terminal()->findChild<QWidget*>("FocusModeButton");
    ASSERT_NE(button, nullptr);
    QHelpEvent tip(QEvent::ToolTip, QPoint(1, 1), button->mapToGlobal(QPoint(1, 1)));
    terminal()->eventFilter(button, &tip);
    EXPECT_EQ(button->toolTip(), QString("Focus Mode (Ctrl+Shift+F)"));
}

} // namespace test_KitWindowEventsTest
