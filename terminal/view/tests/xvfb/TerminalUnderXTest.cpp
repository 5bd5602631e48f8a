// The terminal program on a real X server, driven the way a person drives it
// with xdotool and xclip: a fresh profile starts with an empty terminal
// window whose add-tab button a person can see; a local shell tab is opened
// from the add-tab menu and runs a command; the window is resized and the
// shell learns its new size; a paste that carries a bracketed-paste end
// marker reaches a raw program harmless; a stored SSH session logs in through
// the login pane. What the screen shows is read back from the tab. The run
// has a window manager, as a person's desktop does. On a machine without a
// display the runner test at the bottom starts this binary again under
// xvfb-run.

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
#include "testing/TestWindowManager.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QWindow>

#include <memory>

#include <unistd.h>

namespace test_TerminalUnderXTest {

// Waits for what a faked key or click does. Input faked into an idle X
// server has been seen to wait there until some client asks the server
// something, so each round asks; the rounds go at a pace a busy machine can
// keep.
bool pollUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!predicate()) {
        if (clock.hasExpired(timeoutMs))
            return false;
        TestSupport::xdotool({"getwindowfocus"});
        TestSupport::spin(100);
    }
    return true;
}

QPoint pointer()
{
    QByteArray location;
    if (!TestSupport::xdotool({"getmouselocation"}, &location))
        return QPoint(-1, -1);
    QPoint at;
    for (const QByteArray& field : location.simplified().split(' ')) {
        if (field.startsWith("x:"))
            at.setX(field.mid(2).toInt());
        else if (field.startsWith("y:"))
            at.setY(field.mid(2).toInt());
    }
    return at;
}

// A synced move waits for ever for a motion that never comes when the
// pointer is there already: the move is checked by asking where it is.
bool clickAt(const QPoint& global, int button = 1)
{
    const bool there = pollUntil([&global] {
        if (pointer() == global)
            return true;
        TestSupport::xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
        return false;
    }, 10000);
    return there && TestSupport::xdotool({"click", QString::number(button)});
}

bool typeText(const QString& text) { return TestSupport::xdotool({"type", "--delay", "20", text}); }
bool pressKey(const QString& key) { return TestSupport::xdotool({"key", key}); }

::testing::Environment* const windowManager =
    ::testing::AddGlobalTestEnvironment(TestSupport::newWindowManagerEnvironment());

// The X window that has the keyboard, as the server sees it.
WId xFocus()
{
    QByteArray focus;
    return TestSupport::xdotool({"getwindowfocus"}, &focus) ? WId(focus.trimmed().toULongLong()) : 0;
}

bool hasFocusIn(QWidget* widget)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// Keys go where the server sends them: the window is activated through the
// window manager until the server gives it the keyboard.
::testing::AssertionResult keyboardOn(QWidget* window)
{
    const bool active = pollUntil([window] {
        if (xFocus() == window->winId() && window->isActiveWindow())
            return true;
        TestSupport::xdotool({"windowactivate", "--sync", QString::number(window->winId())});
        return false;
    }, 20000);
    if (!active)
        return ::testing::AssertionFailure() << "the window never got the keyboard (X focus " << xFocus()
                                             << ", window " << window->winId() << ")";
    return ::testing::AssertionSuccess();
}

// Then the window sends them to its focus: the widget is clicked, as a
// person clicks a field, until the window hands it the focus.
::testing::AssertionResult focusOn(QWidget* widget)
{
    const ::testing::AssertionResult active = keyboardOn(widget->window());
    if (!active)
        return active;
    const bool focused = pollUntil([widget] {
        if (hasFocusIn(widget))
            return true;
        clickAt(widget->mapToGlobal(widget->rect().center()));
        return pollUntil([widget] { return hasFocusIn(widget); }, 2000);
    }, 20000);
    if (!focused)
        return ::testing::AssertionFailure() << qPrintable(widget->objectName()) << " never got the focus";
    return ::testing::AssertionSuccess();
}

QString trimmedRight(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Types a few characters at a time and goes on only once what was typed
// so far is shown: a key the window missed fails the step at once, instead
// of a command that never comes back.
::testing::AssertionResult typeShown(const QString& text, const std::function<QString()>& shown)
{
    constexpr int chunk = 6;
    for (int at = 0; at < text.size(); at += chunk) {
        const QString sofar = trimmedRight(text.left(at + chunk));
        if (!typeText(text.mid(at, chunk)))
            return ::testing::AssertionFailure() << "xdotool could not type";
        if (!pollUntil([&] { return trimmedRight(shown()).endsWith(sofar); }, 15000)) {
            QWidget* focus = QApplication::focusWidget();
            return ::testing::AssertionFailure() << "typed \"" << qPrintable(sofar) << "\", shown \""
                                                 << qPrintable(shown().right(200)) << "\"; the focus is on "
                                                 << (focus ? focus->metaObject()->className() : "nothing");
        }
    }
    return ::testing::AssertionSuccess();
}

QString screenOf(TerminalView* view) { return view->subString(0, view->length()); }

// What the login pane says, for a failure's message.
QString paneTexts(TerminalView* view)
{
    QStringList texts;
    if (QWidget* pane = view->loginPane()) {
        for (const QLabel* label : pane->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        }
    }
    return texts.join(QStringLiteral(" | "));
}

// The line the host's cursor is on: the last one with text.
QString typedLineOf(TerminalView* view)
{
    const QString screen = trimmedRight(screenOf(view));
    return screen.mid(screen.lastIndexOf(QLatin1Char('\n')) + 1);
}

::testing::AssertionResult typeIntoTerminal(TerminalView* view, const QString& text)
{
    const ::testing::AssertionResult focused = focusOn(view);
    if (!focused)
        return focused;
    return typeShown(text, [view] { return typedLineOf(view); });
}

::testing::AssertionResult typeIntoField(QLineEdit* edit, const QString& text)
{
    const ::testing::AssertionResult focused = focusOn(edit);
    if (!focused)
        return focused;
    return typeShown(text, [edit] { return edit->text(); });
}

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
    // The window manager places the window a moment after it is shown.
    if (!pollUntil([&] { return QApplication::widgetAt(centre) == widget; }, 10000)) {
        QWidget* over = QApplication::widgetAt(centre);
        return ::testing::AssertionFailure() << qPrintable(name) << " is covered at its centre " << centre.x() << ","
                                             << centre.y() << " by "
                                             << (over ? over->metaObject()->className() : "nothing") << " "
                                             << (over ? qPrintable(over->objectName()) : "") << "; window at "
                                             << widget->window()->geometry().x() << ","
                                             << widget->window()->geometry().y();
    }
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
        for (const char* shipped : {"terminal/terms", "terminal/protocols", "terminal/configs/session.config"})
            profile_.copyShipped(QLatin1String(shipped));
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
        const ::testing::AssertionResult focused = focusOn(kit->window());
        if (!focused) {
            ADD_FAILURE() << focused.message();
            return nullptr;
        }
        // The menu runs its own loop: the entry is chosen from inside it, by
        // keys, one at a time: Down until the entry is the active one, then
        // Return. Keys reach the menu through the window that has the
        // keyboard; a click on an entry needs the server to hand the popup
        // its pointer grab, which a starved machine has been seen not to do.
        // A menu that takes no keys for long is closed and opened again.
        bool menuSeen = false;
        bool menuGivenUp = false;
        QElapsedTimer inMenu;
        QElapsedTimer sinceKey;
        QAction* activeBeforeKey = nullptr;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed())
                return;
            menuSeen = true;
            if (!inMenu.isValid())
                inMenu.start();
            QAction* wanted = nullptr;
            for (QAction* action : menu->actions())
                wanted = action->text() == label ? action : wanted;
            if (!wanted || inMenu.hasExpired(30000)) {
                menuGivenUp = true;
                menu->close();
                return;
            }
            // The next key goes once the last one has been seen to act, or
            // after five seconds in which it was lost: a second key sent
            // while the first is on its way would step past the entry.
            if (sinceKey.isValid() && menu->activeAction() == activeBeforeKey && !sinceKey.hasExpired(5000)) {
                TestSupport::xdotool({"getwindowfocus"});
                return;
            }
            activeBeforeKey = menu->activeAction();
            pressKey(activeBeforeKey == wanted ? QStringLiteral("Return") : QStringLiteral("Down"));
            sinceKey.start();
        });
        ticks.start(100);
        const QList<KitView*> before = kit->findViews(QStringLiteral("Terminal"), false);
        TerminalView* view = nullptr;
        const auto opened = [&] {
            for (KitView* candidate : kit->findViews(QStringLiteral("Terminal"), false)) {
                if (!before.contains(candidate))
                    view = dynamic_cast<TerminalView*>(candidate);
            }
            return view != nullptr;
        };
        for (int attempt = 0; attempt < 3 && !opened(); ++attempt) {
            menuSeen = false;
            menuGivenUp = false;
            inMenu.invalidate();
            sinceKey.invalidate();
            // A click on the button that the window missed is given again.
            for (int click = 0; click < 3 && !menuSeen && !opened(); ++click) {
                clickAt(add->mapToGlobal(add->rect().center()));
                pollUntil([&] { return menuSeen || opened(); }, 5000);
            }
            pollUntil([&] { return opened() || menuGivenUp; }, 40000);
        }
        if (!view)
            ADD_FAILURE() << "no tab opened for " << label.toStdString() << (menuSeen ? "" : ": the menu never showed");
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
    // Typed before the prompt, keys reach a shell that may still set its
    // terminal up.
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite() && typedLineOf(view) == QLatin1String("$"); },
        30000))
        << view->url().toStdString() << " " << int(view->sessionState()) << " [" << screenOf(view).toStdString() << "]";
    ASSERT_TRUE(typeIntoTerminal(view, QStringLiteral("echo typed''text")));
    pressKey(QStringLiteral("Return"));
    EXPECT_TRUE(pollUntil([view] { return screenOf(view).contains(QStringLiteral("typedtext\n")); }, 10000))
        << screenOf(view).toStdString();
}

TEST_F(ProgramUnderX, AResizedWindowGivesTheShellItsNewSize)
{
    addSession([](Json::Value& session) { session["window.autoAdjustRowsAndColumns"] = true; });
    TerminalWindow* kit = start();
    ASSERT_NE(kit, nullptr);
    TerminalView* view = openFromMenu(kit, QStringLiteral("sh"));
    ASSERT_NE(view, nullptr);
    // The command is written once the prompt shows: written earlier, its echo
    // can be lost to a shell still setting its terminal up, and its output
    // then follows the prompt on the prompt's line.
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite() && typedLineOf(view) == QLatin1String("$"); },
        30000))
        << screenOf(view).toStdString();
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
    TestSupport::xdotool({"windowsize", "--sync", QString::number(main->winId()), "700", "450"});
    ASSERT_TRUE(pollUntil([main] { return main->width() == 700; }, 10000));
    // The view settles at its new size, then the session takes it.
    ASSERT_TRUE(pollUntil(
        [view, before] {
            const SuperCommander* commander = view->boundCommander();
            const int rows = view->send(30107).toInt();
            const int columns = view->send(30104).toInt();
            return QStringLiteral("%1 %2").arg(rows).arg(columns) != before && commander->windowRows() == rows
                && commander->windowColumns() == columns;
        },
        10000));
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
    ASSERT_TRUE(pollUntil([view] { return screenOf(view).contains(QStringLiteral("recorded\n")); }, 10000))
        << screenOf(view).toStdString();
    EXPECT_EQ(questions_.size(), 1);
    EXPECT_EQ(TestSupport::readFile(logged), QByteArray("\x1b[200~ok[201~touch PWNED\r\x1b[201~"));
}

// Each step waits for what a person would see before the next: the login
// pane's field holding the focus, the typed text in it, the shell's echo.
// A slow login on a starved machine is where a prompt that came before the
// tab was ready has been seen to stay unshown.
TEST_F(ProgramUnderX, AStoredSshSessionLogsInThroughTheLoginPane)
{
    TestSshd sshd;
    ASSERT_TRUE(sshd.start()) << sshd.errorString().toStdString();
    if (!sshd.passwordLogins()) {
        ASSERT_NE(::geteuid(), 0u) << "password logins: " << sshd.passwordLoginsError().toStdString();
        GTEST_SKIP() << "password logins need root for the test server's own password";
    }
    // The shipped settings try the agent first: none here, whoever runs the tests.
    const QByteArray runnersAgent = qgetenv("SSH_AUTH_SOCK");
    const bool hadAgent = qEnvironmentVariableIsSet("SSH_AUTH_SOCK");
    qunsetenv("SSH_AUTH_SOCK");
    const std::shared_ptr<void> restoreAgent(nullptr, [&](void*) {
        if (hadAgent)
            qputenv("SSH_AUTH_SOCK", runnersAgent);
    });
    for (const char* method : {"Password", "Keyboard Interactive"}) {
        addSession([&sshd, method](Json::Value& session) {
            session["session.label"] = method;
            session["session.protocol"] = "SSH";
            session["session.target"] = "127.0.0.1";
            session["session.port"] = int(sshd.port());
        });
    }
    TerminalWindow* kit = start();
    ASSERT_NE(kit, nullptr);
    for (const QString& method : {QStringLiteral("Password"), QStringLiteral("Keyboard Interactive")}) {
        TerminalView* view = openFromMenu(kit, method);
        ASSERT_NE(view, nullptr) << method.toStdString();
        QLineEdit* user = nullptr;
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            user = view->loginPane() ? view->loginPane()->findChild<QLineEdit*>() : nullptr;
            return user && user->isVisible();
        }, 20000))
            << method.toStdString() << " " << view->url().toStdString() << " [" << screenOf(view).toStdString() << "]";
        ASSERT_TRUE(typeIntoField(user, QString::fromUtf8(sshd.user()))) << method.toStdString();
        // The key is asked about first (answered yes), then the method page.
        pressKey(QStringLiteral("Return"));
        auto* group = static_cast<TabGroup*>(nullptr);
        ASSERT_TRUE(pollUntil([&] {
            group = view->loginPane() ? view->loginPane()->findChild<TabGroup*>(QStringLiteral("PaneGroup")) : nullptr;
            return group != nullptr;
        }, 20000));
        QWidget* tab = view->loginPane()->findChild<QWidget*>(method);
        ASSERT_NE(tab, nullptr);
        group->setCurrentWidget(tab);
        QLineEdit* secret = nullptr;
        const auto secretShown = [&] {
            secret = tab->findChild<QLineEdit*>();
            return secret && secret->isVisible();
        };
        // The server's questions come when the user asks for them: Enter on
        // the page, which has no field yet. A key and not a click on
        // Continue: a loaded X server has been seen to hand a click to the
        // window only once a key came after it, and clicks given again
        // meanwhile all arrived at once, each one more a failed login with
        // empty answers. It is pressed once: a second Enter that found the
        // questions would send their empty answer.
        if (method == QLatin1String("Keyboard Interactive")) {
            ASSERT_TRUE(TestSupport::waitUntil([tab] { return tab->isVisible(); }, 20000));
            ASSERT_TRUE(keyboardOn(tab->window()));
            tab->setFocus();
            ASSERT_TRUE(pollUntil([tab] { return hasFocusIn(tab); }, 10000));
            pressKey(QStringLiteral("Return"));
        }
        ASSERT_TRUE(TestSupport::waitUntil(secretShown, 30000))
            << method.toStdString() << " [" << paneTexts(view).toStdString() << "]\n"
            << sshd.log().right(3000).toStdString();
        ASSERT_TRUE(typeIntoField(secret, QString::fromUtf8(sshd.password()))) << method.toStdString();
        pressKey(QStringLiteral("Return"));
        ASSERT_TRUE(pollUntil([view] { return view->canWrite() && view->loginPane() == nullptr; }, 20000))
            << method.toStdString();
        // A login shell starting on a starved machine takes its time.
        ASSERT_TRUE(TestSupport::waitUntil([view] {
            const QString line = typedLineOf(view);
            return line.endsWith(QLatin1Char('$')) || line.endsWith(QLatin1Char('#'));
        }, 60000))
            << method.toStdString() << " [" << screenOf(view).toStdString() << "]";
        ASSERT_TRUE(typeIntoTerminal(view, QStringLiteral("echo logged''in"))) << method.toStdString();
        pressKey(QStringLiteral("Return"));
        EXPECT_TRUE(pollUntil([view] { return screenOf(view).contains(QStringLiteral("loggedin\n")); },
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
    TestSupport::expectPassUnderX("ProgramUnderX.*", 4);
}

} // namespace test_TerminalUnderXTest
