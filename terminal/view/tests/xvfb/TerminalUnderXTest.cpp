// The terminal program on a real X server, driven the way a person drives it
// with xdotool and xclip: a fresh profile starts with an empty terminal
// window whose add-tab button a person can see; a local shell tab is opened
// from the add-tab menu and runs a command; the window is resized and the
// shell learns its new size; a paste that carries a bracketed-paste end
// marker reaches a raw program harmless; a stored SSH session logs in through
// the login pane. What the screen shows is read back from the tab. On a
// machine without a display the runner test at the bottom starts this binary
// again under xvfb-run.

#include "app/AbstractMainWindow.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "kit/KitClasses.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitPrompts.h"
#include "kit/MainWindow.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSshd.h"
#include "testing/TestSupport.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/tests/ViewStyleTestScheme.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "widgets/TabGroup.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QWindow>

namespace test_TerminalUnderXTest {

// A step that does not end fails the test instead of holding it: a synced
// move waits for ever for a pointer motion that never comes.
bool xdo(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (xdotool.waitForFinished(10000))
        return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
    xdotool.kill();
    xdotool.waitForFinished();
    return false;
}

bool clickAt(const QPoint& global, int button = 1)
{
    return xdo({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())})
        && xdo({"click", QString::number(button)});
}

bool typeText(const QString& text) { return xdo({"type", "--delay", "20", text}); }
bool focusWindowOf(QWidget* widget);

// Without a window manager nobody hands the keyboard to a window that was
// clicked: the test does.
bool focusWindowOf(QWidget* widget)
{
    return xdo({"windowfocus", "--sync", QString::number(widget->window()->winId())});
}
bool pressKey(const QString& key) { return xdo({"key", key}); }

QString screenOf(TerminalView* view) { return view->subString(0, view->length()); }

// Found in the object tree is not seen: the widget must be shown, lie inside
// its window, be the widget under its own centre and put ink on the X screen.
::testing::AssertionResult shownOnScreen(QWidget* widget)
{
    const QString name = widget->objectName();
    if (!widget->isVisible())
        return ::testing::AssertionFailure() << qPrintable(name) << " is hidden";
    const QRect inWindow(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    if (inWindow.isEmpty() || !widget->window()->rect().contains(inWindow))
        return ::testing::AssertionFailure() << qPrintable(name) << " lies at " << inWindow.x() << "," << inWindow.y()
                                             << " " << inWindow.width() << "x" << inWindow.height()
                                             << ", outside its window";
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    if (QApplication::widgetAt(centre) != widget)
        return ::testing::AssertionFailure() << qPrintable(name) << " is covered at its centre";
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    int ink = 0;
    TestSupport::waitUntil([&] {
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
                                .toImage();
        const QRgb background = shot.pixel(0, 0);
        ink = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                ink += shot.pixel(x, y) != background ? 1 : 0;
        }
        return ink >= 10;
    }, 3000);
    if (ink < 10)
        return ::testing::AssertionFailure() << qPrintable(name) << " shows " << ink << " pixels on the screen";
    return ::testing::AssertionSuccess();
}

// The program's start-up, its window and its terminal kit, on a fresh
// profile whose session store holds the sessions the test adds.
class ProgramUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::underX())
            GTEST_SKIP() << "needs an X display; TerminalUnderXRun starts one";
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
        for (const char* name : {"vt100.term", "xterm.term"}) {
            const QString relative = QStringLiteral("terminal/terms/") + QLatin1String(name);
            profile_.writeShipped(relative, TestSupport::readFile(TestSupport::shippedPath(relative)));
        }
        store_ = std::make_unique<CTerminalConfig>();
        store_->loadConfig();
        SuperSession::setSessionStore(store_.get());
        SessionConnector::setSessionStore(store_.get());
        MessagePrompt::setHandler([this](const MessagePromptRequest& request) {
            questions_.append(request.text);
            return Tovik::YesButton;
        });
        KitPrompts::Askers askers;
        askers.questionWithDontShowAgain = [](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                               bool*) { return QMessageBox::Yes; };
        KitPrompts::install(askers);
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

    QString addSession(const std::function<void(Json::Value&)>& adjust)
    {
        Json::Value session(Json::objectValue);
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        session["session.uuid"] = uuid.toStdString();
        session["session.label"] = "sh";
        session["session.group"] = "Shell sessions";
        session["session.protocol"] = "Shell";
        session["session.target"] = "/bin/sh";
        session["session.term"] = "xterm";
        session["process.environment"] = "PS1=$ ";
        adjust(session);
        store_->appendSession(session);
        return uuid;
    }

    // Starts the program and returns its terminal window once it is shown.
    TerminalWindow* start()
    {
        SuperApplication* app = superApp();
        app->initialize();
        auto* main = qobject_cast<MainWindow*>(app->windows().value(0));
        if (!main)
            return nullptr;
        auto* kit = qobject_cast<TerminalWindow*>(main->findKit(QStringLiteral("Terminal")));
        if (!kit)
            return nullptr;
        main->setGeometry(40, 40, 900, 600);
        main->activateWindow();
        // The language layer's colour schemes are not part of this test: the
        // tabs get the test scheme, so that their cells have a size.
        QObject::connect(kit, &KitWindow::viewAdded, kit, [this](const QVariant& value) {
            if (auto* view = dynamic_cast<TerminalView*>(kitViewFromVariant(value))) {
                EditorPlatform* editor = view->edit()->editor();
                editor->viewStyle().setColorScheme(&scheme_);
                editor->invalidateStyle();
                editor->refreshViewStyle();
            }
        });
        if (!TestSupport::waitUntil([kit] { return kit->isVisible(); }))
            return nullptr;
        focusWindowOf(kit);
        return kit;
    }

    // Opens the session through the add-tab button's menu, as a person would.
    TerminalView* openFromMenu(TerminalWindow* kit, const QString& label)
    {
        QToolButton* add = kit->activeGroup()->tabGroup()->button(QStringLiteral("TabAddButton"));
        if (!add)
            return nullptr;
        const ::testing::AssertionResult shown = shownOnScreen(add);
        if (!shown) {
            ADD_FAILURE() << shown.message();
            return nullptr;
        }
        // The menu runs its own loop: its item is clicked from inside it, as
        // soon as the menu is on the screen. A click that does not close the
        // menu is repeated; a menu that takes no click at all is closed, so
        // that the test fails instead of waiting in the menu's loop for good
        // (on a starved two-core machine the X server has been seen to hand
        // a popup no pointer events at all).
        QElapsedTimer sinceClick;
        int clicks = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, &ticks, [&sinceClick, &clicks, label] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed())
                return;
            if (sinceClick.isValid() && !sinceClick.hasExpired(3000))
                return;
            if (clicks == 3) {
                ADD_FAILURE() << "the menu took none of three clicks on " << label.toStdString();
                menu->close();
                return;
            }
            for (QAction* action : menu->actions()) {
                if (action->text() == label) {
                    ++clicks;
                    const QPoint at = menu->mapToGlobal(menu->actionGeometry(action).center());
                    if (sinceClick.isValid())
                        xdo({"mousemove", QString::number(at.x() - 5), QString::number(at.y())});
                    clickAt(at);
                    sinceClick.start();
                    return;
                }
            }
            menu->close();
        });
        ticks.start(100);
        const QList<KitView*> before = kit->findViews(QStringLiteral("Terminal"), false);
        clickAt(add->mapToGlobal(add->rect().center()));
        TerminalView* view = nullptr;
        TestSupport::waitUntil([&] {
            for (KitView* candidate : kit->findViews(QStringLiteral("Terminal"), false)) {
                if (!before.contains(candidate))
                    view = dynamic_cast<TerminalView*>(candidate);
            }
            return view != nullptr;
        });
        return view;
    }

    TestProfile profile_;
    std::unique_ptr<CTerminalConfig> store_;
    ViewStyleTestScheme scheme_;
    QStringList questions_;
};

TEST_F(ProgramUnderX, AShellTabOpenedFromTheMenuRunsWhatIsTyped)
{
    addSession([](Json::Value&) {});
    TerminalWindow* kit = start();
    ASSERT_NE(kit, nullptr);
    TerminalView* view = openFromMenu(kit, QStringLiteral("sh"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite() && screenOf(view).contains('$'); }, 10000))
        << view->url().toStdString() << " " << int(view->sessionState()) << " [" << screenOf(view).toStdString() << "]";
    clickAt(view->mapToGlobal(view->rect().center()));
    focusWindowOf(view);
    typeText(QStringLiteral("echo typed''text"));
    TestSupport::waitUntil([view] { return screenOf(view).contains(QStringLiteral("typed''text")); });
    pressKey(QStringLiteral("Return"));
    EXPECT_TRUE(TestSupport::waitUntil([view] { return screenOf(view).contains(QStringLiteral("typedtext\n")); }))
        << screenOf(view).toStdString();
}

TEST_F(ProgramUnderX, AResizedWindowGivesTheShellItsNewSize)
{
    addSession([](Json::Value& session) { session["window.autoAdjustRowsAndColumns"] = true; });
    TerminalWindow* kit = start();
    ASSERT_NE(kit, nullptr);
    TerminalView* view = openFromMenu(kit, QStringLiteral("sh"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, 10000));
    const auto sizeShown = [view](const QString& marker) {
        view->write(QStringLiteral("echo %1 $(stty size) ''end\r").arg(marker));
        QString line;
        TestSupport::waitUntil([&] {
            const QString screen = screenOf(view);
            const int at = screen.indexOf(QLatin1Char('\n') + marker + QLatin1Char(' '));
            if (at < 0)
                return false;
            line = screen.mid(at + 1, screen.indexOf(QLatin1Char('\n'), at + 1) - at - 1);
            return line.endsWith(QLatin1String(" end"));
        });
        return line.section(QLatin1Char(' '), 1, 2);
    };
    const QString before = sizeShown(QStringLiteral("before"));
    ASSERT_FALSE(before.isEmpty()) << screenOf(view).toStdString();
    AbstractMainWindow* main = superApp()->windows().value(0);
    xdo({"windowsize", "--sync", QString::number(main->winId()), "700", "450"});
    ASSERT_TRUE(TestSupport::waitUntil([main] { return main->width() == 700; }));
    TestSupport::spin(400);
    const QString after = sizeShown(QStringLiteral("after"));
    EXPECT_NE(after, before);
    EXPECT_EQ(after, QStringLiteral("%1 %2").arg(view->send(30107).toInt()).arg(view->send(30104).toInt()));
}

TEST_F(ProgramUnderX, ABracketedPasteCannotCloseItsBracket)
{
    QTemporaryDir folder;
    const QString logged = folder.filePath(QStringLiteral("raw.log"));
    addSession([](Json::Value&) {});
    TerminalWindow* kit = start();
    ASSERT_NE(kit, nullptr);
    TerminalView* view = openFromMenu(kit, QStringLiteral("sh"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, 10000));
    ASSERT_FALSE(QStandardPaths::findExecutable("xclip").isEmpty()) << "xclip is not installed (scripts/setup)";
    // A program that asks for bracketed paste and records its raw input: as
    // many bytes as the neutralised paste and its markers make.
    view->write(QStringLiteral("printf '\\033[?2004h'; stty raw -echo; head -c 31 > '%1'; stty sane; "
                               "printf '\\033[?2004l'; echo rec''orded\r")
                    .arg(logged));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->boundCommander()->bracketedPasteMode(); }));
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "primary"});
    xclip.write("ok\x1b[201~touch PWNED\r");
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(5000));
    // The middle button pastes the selection; the control in it is asked about.
    clickAt(view->mapToGlobal(view->rect().center()), 2);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return screenOf(view).contains(QStringLiteral("recorded\n")); }, 10000))
        << screenOf(view).toStdString();
    EXPECT_EQ(questions_.size(), 1);
    EXPECT_EQ(TestSupport::readFile(logged), QByteArray("\x1b[200~ok[201~touch PWNED\r\x1b[201~"));
}

// Off until mended: on a busy machine the add-tab menu, once open, can be
// handed no pointer events, so a session is never chosen (the other cases
// open one menu, this one two); the login pane's offscreen peer tests cover
// its steps.
TEST_F(ProgramUnderX, DISABLED_AStoredSshSessionLogsInThroughTheLoginPane)
{
    TestSshd sshd;
    ASSERT_TRUE(sshd.start()) << sshd.errorString().toStdString();
    if (!sshd.passwordLogins())
        GTEST_SKIP() << "password logins need root for the test server's own password";
    for (const char* method : {"Password", "Keyboard Interactive"}) {
        addSession([&sshd, method](Json::Value& session) {
            session["session.label"] = method;
            session["session.protocol"] = "SSH";
            session["session.target"] = "127.0.0.1";
            session["session.port"] = int(sshd.port());
            session["ssh.authPublicKey"] = false;
            session["ssh.authAgent"] = false;
        });
    }
    TerminalWindow* kit = start();
    ASSERT_NE(kit, nullptr);
    for (const QString& method : {QStringLiteral("Password"), QStringLiteral("Keyboard Interactive")}) {
        TerminalView* view = openFromMenu(kit, method);
        ASSERT_NE(view, nullptr) << method.toStdString();
        ASSERT_TRUE(TestSupport::waitUntil([view] { return view->loginPane() != nullptr; }, 20000))
            << method.toStdString() << " " << view->url().toStdString() << " [" << screenOf(view).toStdString() << "]";
        TestSupport::spin(300);
        focusWindowOf(view);
        typeText(QString::fromUtf8(sshd.user()));
        // The key is asked about first (answered yes), then the method page.
        pressKey(QStringLiteral("Return"));
        auto* group = static_cast<TabGroup*>(nullptr);
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            group = view->loginPane() ? view->loginPane()->findChild<TabGroup*>(QStringLiteral("PaneGroup")) : nullptr;
            return group != nullptr;
        }, 20000));
        QWidget* tab = group->findChild<QWidget*>(method);
        ASSERT_NE(tab, nullptr);
        group->setCurrentWidget(tab);
        TestSupport::spin(300);
        focusWindowOf(view);
        typeText(QString::fromUtf8(sshd.password()));
        pressKey(QStringLiteral("Return"));
        ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, 20000)) << method.toStdString();
        focusWindowOf(view);
        typeText(QStringLiteral("echo logged''in"));
        pressKey(QStringLiteral("Return"));
        EXPECT_TRUE(TestSupport::waitUntil([view] { return screenOf(view).contains(QStringLiteral("loggedin\n")); },
            20000))
            << screenOf(view).toStdString();
    }
    EXPECT_FALSE(questions_.isEmpty());
}

TEST(TerminalUnderXRun, TheTerminalTestsPassOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the tests above ran here";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    const TestSupport::XRun run = TestSupport::runUnderX("ProgramUnderX.*");
    ASSERT_TRUE(run.skipped.isEmpty()) << qPrintable(run.skipped);
    ASSERT_TRUE(run.finished) << "the run on X did not end:\n" << qPrintable(run.output);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 3 tests.")) << qPrintable(run.output);
}

} // namespace test_TerminalUnderXTest
