// The lock screen over the program's terminal window on a real X server,
// driven with xdotool as a person would: typing reaches the shell before the
// lock; while it is locked, keys, a shortcut, Escape, a shell command with
// Return and clicks on a floating pane reach nothing (the shell
// never writes its marker file); the master password typed then unlocks it. On a
// machine without a display the runner test at the bottom starts this binary
// again under xvfb-run, for this test and the focus-mode one.

#include "app/LockScreen.h"
#include "app/MasterKey.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "dialogs/LockScreenWidget.h"
#include "dialogs/tests/xvfb/XWindowGeometry.h"
#include "kit/KitClasses.h"
#include "kit/KitDock.h"
#include "kit/KitPane.h"
#include "kit/KitPrompts.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "session/CTerminalConfig.h"
#include "session/SecretCipher.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/tests/ViewStyleTestScheme.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "widgets/SafeEdit.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace test_LockScreenUnderXTest {

bool clickAt(const QPoint& global)
{
    return TestSupport::xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())})
        && TestSupport::xdotool({"click", "1"});
}

// Under load Qt can sit on pointer events from the X server until some other
// event for the program arrives; a property change on the window is one that
// changes nothing else.
void nudge(QWidget* window)
{
    QProcess::execute(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
        QStringLiteral("-f"), QStringLiteral("ARDVANE_TEST_NUDGE"), QStringLiteral("8s"), QStringLiteral("-set"),
        QStringLiteral("ARDVANE_TEST_NUDGE"), QStringLiteral("1")});
}

// The window manager may still be busy with the window a click raised: the
// keyboard goes where the step wants it.
bool focusWindowOf(QWidget* widget)
{
    return TestSupport::xdotool({"windowfocus", "--sync", QString::number(widget->window()->winId())});
}

// A pane with a button and a field, so clicks and keys that reach it show.
class ProbePane : public KitPane {
public:
    explicit ProbePane(QWidget* parent)
        : KitPane(QStringLiteral("ProbePane"), parent)
    {
    }
    Tovik::DockArea defaultDockArea() const override { return Tovik::RightDockArea; }
    void initialize() override
    {
        auto* column = new QVBoxLayout(this);
        column->addWidget(new QPushButton(QStringLiteral("press"), this));
        column->addWidget(new QLineEdit(this));
    }
    QByteArray saveState() const override { return QByteArray(); }
    bool restoreState(const QByteArray&) override { return true; }
};

void registerProbePane()
{
    const QString name = QStringLiteral("ProbePane");
    for (const KitClasses::PaneClass& entry : KitClasses::panes()) {
        if (entry.name == name)
            return;
    }
    KitClasses::addPane({name, {}, &KitPane::staticMetaObject,
        [](KitWindow* window) -> KitPane* { return new ProbePane(window); }, [](KitPane*) { return QVariant(); }});
}

QString screenOf(TerminalView* view) { return view->subString(0, view->length()); }

// The shell's line as the screen shows it: its last row that is not blank.
QString shellLineOf(TerminalView* view)
{
    QStringList rows = screenOf(view).split(QLatin1Char('\n'));
    while (!rows.isEmpty() && rows.last().trimmed().isEmpty())
        rows.removeLast();
    return rows.isEmpty() ? QString() : rows.last().trimmed();
}

bool hasKeyboard(QWidget* widget)
{
    QWidget* focus = QApplication::focusWidget();
    return widget->isActiveWindow() && focus && (focus == widget || widget->isAncestorOf(focus));
}

// Types a line into the shell (characters that need no modifier) once the
// view has the keyboard, and types it again, the line killed first, until
// the shell shows it whole: a loaded X server may drop a key.
bool typeShellLine(TerminalView* view, const QString& line)
{
    const QString prompt = QStringLiteral("$");
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!focusWindowOf(view) || !clickAt(view->mapToGlobal(view->rect().center()))
            || !TestSupport::waitUntil([&] { return hasKeyboard(view); }, 10000))
            continue;
        for (int kill = 0; kill < 5 && shellLineOf(view) != prompt; ++kill) {
            TestSupport::xdotool({"key", "ctrl+u"});
            TestSupport::waitUntil([&] { return shellLineOf(view) == prompt; }, 5000);
        }
        if (shellLineOf(view) != prompt)
            continue;
        TestSupport::xdotool({"type", "--delay", "20", line});
        const auto typed = [&] {
            const QString shown = shellLineOf(view);
            return shown.startsWith(prompt) && shown.mid(prompt.size()).trimmed() == line;
        };
        if (TestSupport::waitUntil(typed, 10000))
            return true;
    }
    return false;
}

class LockScreenUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::underX())
            GTEST_SKIP() << "needs an X display; DialogsUnderXRun starts one";
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
        for (const char* shipped : {"terminal/terms", "terminal/protocols", "terminal/configs/session.config"})
            profile_.copyShipped(QLatin1String(shipped));
        store_ = std::make_unique<CTerminalConfig>();
        store_->loadConfig();
        SuperSession::setSessionStore(store_.get());
        SessionConnector::setSessionStore(store_.get());
        MessagePrompt::setHandler([](const MessagePromptRequest&) { return Tovik::YesButton; });
        KitPrompts::Askers askers;
        askers.questionWithDontShowAgain = [](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                               bool*) { return QMessageBox::Yes; };
        KitPrompts::install(askers);
        installLockScreen();
    }

    void TearDown() override
    {
        if (SuperApplication* app = superApp()) {
            app->exit();
            TestSupport::waitUntil([app] { return app->windows().isEmpty(); });
            app->clearClosedWindows();
        }
        SessionConnector::closeAll();
        KitPrompts::install(KitPrompts::Askers());
        MessagePrompt::setHandler({});
        SessionConnector::setSessionStore(nullptr);
        SuperSession::setSessionStore(nullptr);
    }

    void setMasterPassword(const QString& password)
    {
        const QByteArray salt = masterKeySaltFromNumber(5);
        superApp()->setOption("application.fingerprint", salt);
        superApp()->setOption("application.masterPassword", true);
        superApp()->setOption("application.masterPasswordVerifier",
            SecretCipher::passwordVerifier(deriveMasterKey(password, salt)));
    }

    TerminalView* startShell()
    {
        Json::Value session(Json::objectValue);
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        session["session.uuid"] = uuid.toStdString();
        session["session.label"] = "sh";
        session["session.protocol"] = "Shell";
        session["session.target"] = "/bin/sh";
        session["process.environment"] = "PS1=$ ";
        store_->appendSession(session);

        SuperApplication* app = superApp();
        app->initialize();
        main_ = qobject_cast<MainWindow*>(app->windows().value(0));
        auto* kit = main_ ? qobject_cast<TerminalWindow*>(main_->findKit(QStringLiteral("Terminal"))) : nullptr;
        if (!kit)
            return nullptr;
        main_->setGeometry(40, 40, 800, 500);
        auto* view = dynamic_cast<TerminalView*>(kit->newView(uuid, true, QStringLiteral("Last"), nullptr));
        if (!view)
            return nullptr;
        EditorPlatform* editor = view->edit()->editor();
        editor->viewStyle().setColorScheme(&scheme_);
        editor->invalidateStyle();
        editor->refreshViewStyle();
        TestSupport::waitUntil([view] { return view->canWrite() && screenOf(view).contains('$'); }, 15000);
        return view;
    }

    TestProfile profile_;
    std::unique_ptr<CTerminalConfig> store_;
    ViewStyleTestScheme scheme_;
    QPointer<MainWindow> main_;
};

TEST_F(LockScreenUnderX, NothingReachesTheProgramWhileLocked)
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/lock-marker-XXXXXX"));
    const QString marker = folder.filePath(QStringLiteral("marker"));
    ASSERT_TRUE(folder.isValid()) << folder.errorString().toStdString();
    setMasterPassword(QStringLiteral("right"));
    TerminalView* view = startShell();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->canWrite()) << screenOf(view).toStdString();

    // A floating pane of the window: a top-level of its own on the X server.
    registerProbePane();
    KitWindow* kit = static_cast<KitView*>(view)->kitWindow();
    kit->addPane(QStringLiteral("ProbePane"), Tovik::RightDockArea);
    KitPane* pane = kit->findPane(QStringLiteral("ProbePane"));
    ASSERT_NE(pane, nullptr);
    KitDock* dock = findKitDock(pane);
    ASSERT_NE(dock, nullptr);
    dock->setFloating(true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dock->isWindow() && dock->isVisible() && pane->isVisible(); }));
    auto* button = pane->findChild<QPushButton*>();
    auto* field = pane->findChild<QLineEdit*>();
    ASSERT_TRUE(button && field);
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    // Clicks aim where the X server has the pane, once the window manager has
    // placed and framed it and Qt has heard of it.
    QRect settled;
    QPoint settledButton;
    const auto placed = [&] {
        const QRect onX = xGeometryOf(dock);
        const QPoint center = button->mapToGlobal(button->rect().center());
        const bool same = onX == settled && center == settledButton && onX.topLeft() == dock->mapToGlobal(QPoint());
        settled = onX;
        settledButton = center;
        TestSupport::spin(300);
        return same;
    };
    ASSERT_TRUE(TestSupport::waitUntil(placed, 10000)) << "X has the pane at " << settled.x() << "," << settled.y()
                                                       << ", Qt at " << dock->mapToGlobal(QPoint()).x() << ","
                                                       << dock->mapToGlobal(QPoint()).y();
    // Where the X server has them, should Qt still be behind the window manager.
    const auto onX = [&](QWidget* widget) {
        return xGeometryOf(dock).topLeft() + widget->mapTo(dock, widget->rect().center());
    };
    // A click on the pane counts before the lock (the window manager may take
    // the first one to raise the pane).
    for (int attempt = 0; attempt < 8 && presses == 0; ++attempt) {
        ASSERT_TRUE(clickAt(onX(button)));
        if (!TestSupport::waitUntil([&] { return presses > 0; }, 5000)) {
            nudge(dock);
            TestSupport::waitUntil([&] { return presses > 0; }, 5000);
        }
    }
    ASSERT_GT(presses, 0) << "the floating pane took no click";
    presses = 0;

    // Typing reaches the shell before the lock: what follows is not vacuous.
    ASSERT_TRUE(typeShellLine(view, QStringLiteral("echo before''lock"))) << screenOf(view).toStdString();
    ASSERT_TRUE(TestSupport::xdotool({"key", "Return"}));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return screenOf(view).contains(QStringLiteral("beforelock\n")); }, 20000))
        << screenOf(view).toStdString();

    main_->lockScreen(false);
    const QPointer<LockScreenWidget> lock = main_->findChild<LockScreenWidget*>();
    ASSERT_TRUE(lock);
    ASSERT_TRUE(lock->isLocked());
    main_->lockScreen(true);
    EXPECT_EQ(main_->findChildren<LockScreenWidget*>().size(), 1) << "a second request changes nothing";

    const QString command = QStringLiteral("touch %1").arg(marker);
    // Each step is taken once the one before it has arrived, as a person would.
    const std::function<bool()> steps[] = {
        [&] { return focusWindowOf(view); },
        [&] { return clickAt(view->mapToGlobal(view->rect().center())); },
        [&] { return TestSupport::xdotool({"type", "--delay", "20", command}); },
        [&] { return TestSupport::xdotool({"key", "Return"}); },
        [&] { return TestSupport::xdotool({"key", "ctrl+shift+t"}); },
        [&] { return TestSupport::xdotool({"key", "Escape"}); },
        [&] { return clickAt(onX(button)); },
        [&] { return focusWindowOf(dock); },
        [&] { return clickAt(onX(field)); },
        [&] { return TestSupport::xdotool({"type", "--delay", "20", "typed"}); },
        [&] { return TestSupport::xdotool({"key", "Return"}); },
    };
    for (const auto& step : steps)
        EXPECT_TRUE(step());

    // What was typed went to the lock's own field: a wrong password. Keys
    // typed into the floating pane reach the lock too (a window that the lock
    // blocks hands the keyboard on to it), maybe after a while: a key of
    // its own shows when the field has taken all of them. The X server hands
    // the program its input in order, so by then every step above has
    // arrived, and what it did not do can be checked.
    ASSERT_TRUE(lock) << "keys closed the lock screen";
    const auto idle = [&] { return lock && !lock->passwordField()->isReadOnly(); };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return idle() && lock->failedAttempts() >= 1; }, 30000))
        << (lock ? lock->failedAttempts() : -1) << " " << (lock ? lock->passwordField()->text().size() : -1);
    // The lock covers the main window: the person clicks its field.
    ASSERT_TRUE(clickAt(lock->passwordField()->mapToGlobal(lock->passwordField()->rect().center())));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lock && lock->passwordField()->hasFocus(); }, 10000));
    bool drained = false;
    for (int attempt = 0; attempt < 5 && !drained; ++attempt) {
        ASSERT_TRUE(TestSupport::waitUntil(idle, 60000));
        lock->passwordField()->clear();
        TestSupport::xdotool({"key", "q"});
        drained = TestSupport::waitUntil([&] { return lock && lock->passwordField()->text() == "q"; }, 5000);
    }
    ASSERT_TRUE(drained) << "the lock's field never took a key of its own";

    EXPECT_FALSE(QFile::exists(marker)) << "the shell received the command";
    EXPECT_FALSE(screenOf(view).contains(QStringLiteral("touch"))) << screenOf(view).toStdString();
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(lock->isLocked());
    EXPECT_EQ(static_cast<KitView*>(view)->kitWindow()->findViews(QString(), false).size(), 1) << "the shortcut opened a tab";

    // The password is typed again until the field holds it whole.
    bool passwordTyped = false;
    for (int attempt = 0; attempt < 5 && !passwordTyped; ++attempt) {
        lock->passwordField()->clear();
        TestSupport::xdotool({"type", "--delay", "20", "right"});
        passwordTyped = TestSupport::waitUntil(
            [&] { return lock && lock->passwordField()->text() == QLatin1String("right"); }, 10000);
    }
    ASSERT_TRUE(passwordTyped) << "the lock's field never took the typed password";
    TestSupport::xdotool({"key", "Return"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return main_->findChildren<LockScreenWidget*>().isEmpty(); }, 30000))
        << "failed attempts " << (lock ? lock->failedAttempts() : -1) << ", field holds "
        << (lock ? lock->passwordField()->text().size() : -1) << " characters, focus on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");

    EXPECT_FALSE(LockScreen::isLocked());
    EXPECT_FALSE(QFile::exists(marker));
}

// Counts the close requests that the window manager sends (Alt+F4), wherever
// they go, so that each step is checked once it has arrived.
class CloseRequests : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The platform window hears of it first, then its widget.
        if (event->type() == QEvent::Close && event->spontaneous() && watched->isWindowType())
            ++count;
        return false;
    }
};

bool coveredByLock(QWidget* window)
{
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->objectName() == QLatin1String("LockCover") && child->isVisible())
            return true;
    }
    return false;
}

// A modal dialog blocks every child of its main window: the lock must take
// the password all the same, also from a dialog that opens while locked; Alt+F4
// closes nothing while locked; and idle time counts from the last input even
// while no timeout is set.
TEST_F(LockScreenUnderX, UnlocksOverModalDialogsAndAltF4ClosesNothing)
{
    setMasterPassword(QStringLiteral("right"));
    TerminalView* view = startShell();
    ASSERT_NE(view, nullptr);
    SuperApplication* app = superApp();
    int64_t clock = 5000000;
    app->setClock([&clock] { return clock; });
    app->setLockScreenTimeout(0);

    // A key typed with no timeout set is the last input all the same: the
    // timeout turned on after it runs from that key, not from start-up an hour
    // before.
    clock += 60 * 60000;
    focusWindowOf(main_);
    ASSERT_TRUE(TestSupport::xdotool({"key", "shift"}));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return app->lastInputTime() == clock; }));
    const int64_t typed = clock;
    clock += 20000;
    app->setLockScreenTimeout(1);
    EXPECT_FALSE(app->isLockScreenDue(clock)) << "locked at once when the timeout was turned on";
    EXPECT_FALSE(app->isLockScreenDue(typed + 60000));
    EXPECT_TRUE(app->isLockScreenDue(typed + 60001));
    app->setLockScreenTimeout(0);
    app->setClock(nullptr);

    // A modal dialog, as the settings dialog is while it is open. Owned by
    // the main window, as a dialog is: should Alt+F4 close it, they go too.
    QPointer<QDialog> settings = new QDialog(main_);
    settings->setWindowTitle(QStringLiteral("Settings"));
    (new QVBoxLayout(settings))->addWidget(new QLineEdit(settings));
    settings->setWindowModality(Qt::ApplicationModal);
    settings->setGeometry(main_->geometry().center().x() - 150, main_->geometry().center().y() - 100, 300, 200);
    settings->show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return settings->isActiveWindow(); }));

    main_->lockScreen(false);
    QPointer<LockScreenWidget> lock = main_->findChild<LockScreenWidget*>();
    ASSERT_TRUE(lock);
    ASSERT_TRUE(lock->isLocked());
    // And one that opens while locked, as a session's message box may.
    QPointer<QDialog> later = new QDialog(main_);
    later->setWindowTitle(QStringLiteral("Later"));
    later->setWindowModality(Qt::ApplicationModal);
    later->setGeometry(60, 600, 200, 100);
    later->show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return later->isVisible() && coveredByLock(later); }));

    // Alt+F4 where the keyboard is, the lock; then on the blank box of the
    // dialog that opened while locked, clicked first as a person would. Qt drops
    // the close requests of windows that a modal one blocks, the lock's own is
    // seen to arrive.
    const auto lockField = [&] { return lock->passwordField()->mapToGlobal(lock->passwordField()->rect().center()); };
    CloseRequests closes;
    qApp->installEventFilter(&closes);
    ASSERT_TRUE(clickAt(lockField()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lock && lock->passwordField()->hasFocus(); }, 10000));
    ASSERT_TRUE(TestSupport::xdotool({"key", "alt+F4"}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return closes.count >= 1; }, 10000))
        << "the window manager sent no close request";
    ASSERT_TRUE(clickAt(later->mapToGlobal(later->rect().center())));
    ASSERT_TRUE(TestSupport::xdotool({"key", "alt+F4"}));
    ASSERT_TRUE(lock);
    ASSERT_TRUE(clickAt(lockField()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lock && lock->passwordField()->hasFocus(); }, 10000));
    qApp->removeEventFilter(&closes);
    ASSERT_TRUE(main_) << "Alt+F4 closed the main window";
    EXPECT_TRUE(main_->isVisible());
    ASSERT_TRUE(settings && later);
    EXPECT_TRUE(settings->isVisible()) << "Alt+F4 closed the dialog";
    EXPECT_TRUE(later->isVisible());
    ASSERT_TRUE(lock) << "Alt+F4 closed the lock";
    EXPECT_TRUE(lock->isLocked());

    // The keyboard is the lock's: the person types the password and presses
    // Return. On a busy server the window manager may still move the keyboard
    // after the clicks above; as a person would, the field is clicked and the
    // password typed again until the field holds it, and Return pressed again
    // until the lock has seen it.
    bool passwordTyped = false;
    for (int attempt = 0; attempt < 10 && lock; ++attempt) {
        ASSERT_TRUE(clickAt(lockField()));
        TestSupport::waitUntil([&] { return lock && lock->passwordField()->hasFocus(); }, 10000);
        if (!lock)
            break;
        if (lock->passwordField()->text() != QLatin1String("right")) {
            lock->passwordField()->clear();
            TestSupport::xdotool({"type", "--delay", "20", "right"});
            if (!TestSupport::waitUntil(
                    [&] { return lock && lock->passwordField()->text() == QLatin1String("right"); }, 10000))
                continue;
        }
        passwordTyped = true;
        TestSupport::xdotool({"key", "Return"});
        TestSupport::waitUntil([&] { return !lock || lock->failedAttempts() > 0; }, 10000);
        ASSERT_FALSE(lock && lock->failedAttempts() > 0) << "the right password was refused";
    }
    ASSERT_TRUE(passwordTyped) << "the lock's field never took the typed password";
    ASSERT_FALSE(lock) << "the password did not unlock: " << lock->passwordField()->text().size()
                       << " characters in the field, " << lock->failedAttempts() << " failed attempts";
    EXPECT_FALSE(LockScreen::isLocked());
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(coveredByLock(settings)) << "a blank box stays";
    EXPECT_FALSE(coveredByLock(later));
    EXPECT_FALSE(coveredByLock(main_));
    delete later.data();
    delete settings.data();
}

TEST(DialogsUnderXRun, TheXTestsPassOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the tests ran here";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    TestSupport::expectPassUnderX("LockScreenUnderX.*:FocusModeUnderX.*", 3);
}

} // namespace test_LockScreenUnderXTest
