#include "app/CGlobalConfig.h"
#include "app/KeyboardLights.h"
#include "app/SuperApplication.h"
#include "app/Tovik.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "testing/FakeMainWindow.h"
#include "UrlRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace test_ScriptInterfaceTest {

namespace {

// Keeps the key events a widget receives.
class KeyRecorder : public QObject {
public:
    // Holds copies of the event's fields, since Qt deletes a posted event once it has been
    // delivered.
    struct Key {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    std::vector<Key> keys;

    // Returning true for key events stops them here, so the line edit never edits its text or acts
    // on a shortcut. Everything else passes, so focus and show events still reach the widget.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            keys.push_back({event->type(), key->key(), key->modifiers(), key->text()});
            return true;
        }
        return false;
    }
};

class ScriptInterfaceTest : public testing::Test {
protected:
    // Two usable web addresses, a file and a javascript address, and an entry that is no object at
    // all. The file must be written before the reload for the new engines to be there.
    void writeEngines()
    {
        profile.writeShipped("global/orvo.config", R"json({ "application.searchEngines": [
            { "text": "Web", "url": "https://search.example/find?q={q}&x={q}" },
            { "text": "Plain", "url": "http://plain.example/{q}" },
            { "text": "Local", "url": "file:///bin/sh?{q}" },
            { "text": "Script", "url": "javascript:alert('{q}')" },
            7 ] })json");
        profile.reload();
    }

    SuperApplication* app = superApp();
    TestProfile profile;
};

} // namespace

TEST_F(ScriptInterfaceTest, SendKeysPostsPressAndReleaseToTheFocusWidgetAndSkipsUntypable)
{
    QLineEdit edit;
    edit.show();
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    // Keys go to the focus widget, and focus may arrive only after some events have been handled,
    // so sending earlier could find no receiver.
    ASSERT_TRUE(TestSupport::waitUntil([] { return QApplication::focusWidget() != nullptr; }));
    KeyRecorder recorder;
    edit.installEventFilter(&recorder);

    // Five items, of which the Cyrillic letter is skipped: the four others give a press and a
    // release each, hence 8 events.
    app->sendKeys(QString::fromUtf8("a\u0416<Ctrl+B>\u00e9<Escape>"));
    EXPECT_TRUE(recorder.keys.empty()) << "posted, not sent";
    TestSupport::waitUntil([&] { return recorder.keys.size() >= 8; }, 2000);

    struct Expected {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    // A plain character's key is its character code: 'a' is 97, not Qt::Key_A, which is 65, and é
    // is 0xE9. Ctrl+B keeps the text "B", while Escape carries none.
    const Expected expected[] = {
        {'a', Qt::NoModifier, "a"},
        {'B', Qt::ControlModifier, "B"},
        {0xE9, Qt::NoModifier, QString::fromUtf8("\u00e9")},
        {Qt::Key_Escape, Qt::NoModifier, QString()},
    };
    ASSERT_EQ(recorder.keys.size(), 8u);
    for (size_t i = 0; i < 4; ++i) {
        for (size_t half = 0; half < 2; ++half) {
            // Events come in pairs, press first: i = 2 with half = 1 reads index 5, the release of
            // é.
            const KeyRecorder::Key& got = recorder.keys[i * 2 + half];
            EXPECT_EQ(got.type, half == 0 ? QEvent::KeyPress : QEvent::KeyRelease) << i;
            EXPECT_EQ(got.key, expected[i].key) << i;
            EXPECT_EQ(got.modifiers, expected[i].modifiers) << i;
            EXPECT_EQ(got.text, expected[i].text) << i;
        }
    }
}

TEST_F(ScriptInterfaceTest, SearchOnlineOpensOnlyWebAddressesWithTheQueryEncoded)
{
    writeEngines();
    UrlRecorder urls;
    app->searchOnline("Web", "hello world&q=1#x");
    app->searchOnline("Plain", "../a b");
    app->searchOnline("Local", "x");
    app->searchOnline("Script", "x");
    app->searchOnline("web", "x"); // the name is matched exactly
    app->searchOnline("None", "x");
    // Six calls, two openings: the file and javascript addresses, the name in another case and the
    // unknown name open nothing.
    ASSERT_EQ(urls.opened.size(), 2);
    // Both {q} places are filled, and &, = and # become %26, %3D and %23, so the query cannot add
    // a parameter or start a fragment.
    EXPECT_EQ(urls.opened[0].toString(QUrl::FullyEncoded),
              "https://search.example/find?q=hello%20world%26q%3D1%23x&x=hello%20world%26q%3D1%23x");
    EXPECT_EQ(urls.opened[0].host(), "search.example");
    // The slash is encoded too, so "../" stays text within one path segment and cannot climb out
    // of it.
    EXPECT_EQ(urls.opened[1].toString(QUrl::FullyEncoded), "http://plain.example/..%2Fa%20b");
}

TEST_F(ScriptInterfaceTest, SearchEnginesListsEachEngineAsCompactJson)
{
    writeEngines();
    const QStringList engines = app->searchEngines();
    // The bare 7 is not dropped but listed as "{}", so positions in the list match those in the
    // setting.
    ASSERT_EQ(engines.size(), 5);
    EXPECT_EQ(engines[0], R"({"text":"Web","url":"https://search.example/find?q={q}&x={q}"})");
    EXPECT_EQ(engines[4], "{}");
}

TEST_F(ScriptInterfaceTest, OpenShellDirectoryOpensOnlyFoldersAsFileUrls)
{
    QTemporaryDir dir;
    // Characters a shell would read as syntax stay part of the path.
    const QString folder = dir.path() + "/a b;$(x)";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(TestSupport::writeFile(folder + "/a.txt", "x"));
    // A file the desktop would run when opened.
    ASSERT_TRUE(TestSupport::writeFile(folder + "/run.desktop", "[Desktop Entry]\nType=Application\nExec=false\n"));
    UrlRecorder urls;

    app->openShellDirectory(folder, QStringLiteral("a.txt"));
    app->openShellDirectory(folder, QStringLiteral("missing.txt"));
    app->openShellDirectory(folder + "/a.txt", true);
    app->openShellDirectory(folder, false);
    app->openShellDirectory(folder + "/run.desktop", false);
    app->openShellDirectory(QDir::toNativeSeparators(folder + "/"), false);
    app->openShellDirectory(folder + "/missing/deeper", false);
    // Seven calls, six openings, and each opening must be the folder itself. Naming a file, even
    // run.desktop, therefore shows the folder around it and never opens the file. A missing file
    // name beside an existing folder is allowed as well.
    ASSERT_EQ(urls.opened.size(), 6);
    for (const QUrl& url : qAsConst(urls.opened)) {
        EXPECT_TRUE(url.isLocalFile());
        // cleanPath drops a trailing slash, so the call that passed one compares equal.
        EXPECT_EQ(QDir::cleanPath(url.toLocalFile()), folder);
    }
}

TEST_F(ScriptInterfaceTest, PlaySoundHandsFilesToThePlayerAndRingsTheBellForBeep)
{
    QStringList played;
    app->setSoundPlayer([&](const QString& file) { played.append(file); });
    app->playSound("");
    app->playSound("Beep");
    app->playSound("/sounds/done.wav");
    // The player holds a reference to the local list and must be removed before the list goes. The
    // call after it also shows that no player is needed.
    app->setSoundPlayer(nullptr);
    app->playSound("/sounds/other.wav"); // without a player: the bell
    EXPECT_EQ(played, QStringList{"/sounds/done.wav"});
}

// setState() returns whether a toggle was needed, not whether the lock is on: turning NumLock on
// gives true, repeating it gives false, and turning it off gives true again. Numbers that name no
// lock, such as 0 and 3, are refused and read as off.
TEST(KeyboardLightsTest, EachLockTogglesOnlyWhenItsStateDiffers)
{
    KeyboardLights lights;
    EXPECT_FALSE(lights.state(Tovik::NumLock));
    EXPECT_TRUE(lights.setState(Tovik::NumLock, true));
    EXPECT_FALSE(lights.setState(Tovik::NumLock, true)) << "already on: no toggle";
    EXPECT_TRUE(lights.setState(Tovik::Scroll, true));
    EXPECT_FALSE(lights.setState(3, true)) << "no such lock";
    EXPECT_FALSE(lights.setState(0, true));
    EXPECT_TRUE(lights.state(Tovik::NumLock));
    EXPECT_FALSE(lights.state(Tovik::Captial));
    EXPECT_TRUE(lights.state(Tovik::Scroll));
    EXPECT_FALSE(lights.state(3));
    EXPECT_TRUE(lights.setState(Tovik::NumLock, false));
    EXPECT_FALSE(lights.state(Tovik::NumLock));
}

TEST_F(ScriptInterfaceTest, LedStateIsReachedThroughTheApplication)
{
    // Starts from whatever state is found and ends by restoring it, as the application object
    // outlives this test.
    const bool before = app->ledState(Tovik::Captial);
    app->setLedState(Tovik::Captial, !before);
    EXPECT_EQ(app->ledState(Tovik::Captial), !before);
    app->setLedState(Tovik::Captial, before);
}

TEST_F(ScriptInterfaceTest, LockScreenTimeoutIsMinutesWithAtLeastOneMinute)
{
    // Set in minutes, read back in milliseconds: 5 gives 5 * 60000 = 300000. Zero stays zero, and
    // a negative value keeps its sign.
    const struct {
        qlonglong minutes;
        int64_t timeout;
    } cases[] = {{0, 0}, {5, 300000}, {-1, -60000}, {1, 60000}};
    for (const auto& c : cases) {
        app->setLockScreenTimeout(c.minutes);
        EXPECT_EQ(app->lockScreenTimeout(), c.timeout) << c.minutes;
    }
    app->setLockScreenTimeout(0);
}

TEST_F(ScriptInterfaceTest, CopyPutsTheTextOnTheClipboard)
{
    app->copy("copied text");
    EXPECT_EQ(QApplication::clipboard()->text(), "copied text");
}

// The dialog is the composition root's; here an opener stands in for it and
// ends it the way a user would.
TEST_F(ScriptInterfaceTest, OpacityZeroAsksThroughTheDialogAndAppliesHowItEnded)
{
    app->setWindowOpacity(0); // no dialog installed: nothing to ask, nothing happens

    // Two windows, so that applying the opacity to every window can be told from applying it to
    // the dialog's parent alone. The unique_ptrs own them, and the factory is needed only while
    // they are created.
    app->setWindowFactory([] { return new FakeMainWindow; });
    std::unique_ptr<AbstractMainWindow> first(app->createWindow(QByteArray()));
    std::unique_ptr<AbstractMainWindow> second(app->createWindow(QByteArray()));
    app->setWindowFactory(nullptr);

    QWidget* parent = nullptr;
    QString title;
    std::function<void(bool, int)> finish;
    // Only stores the callback, which leaves the test to decide when and how the dialog ends.
    app->setOpacityDialogOpener([&](QWidget* p, const QString& t, std::function<void(bool, int)> f) {
        parent = p;
        title = t;
        finish = std::move(f);
    });

    // The slider counts percent: 40 becomes 0.4. A permanent change also writes the setting. In
    // the last case the slider's 90 is ignored and the windows return to the stored 0.7.
    const struct {
        bool permanent;
        bool accepted;
        int slider;
        double windows; // what every window shows afterwards
        double setting;
    } cases[] = {
        {true, true, 40, 0.4, 0.4},
        {false, true, 55, 0.55, 0.7}, // the setting is left alone
        {false, false, 90, 0.7, 0.7}, // not accepted: the stored opacity
    };
    for (const auto& c : cases) {
        app->setOption("application.windowOpacity", 0.7);
        // Puts the windows at 0.3 without touching the setting. As 0.3 differs from every expected
        // result, a case cannot pass on what the one before it left.
        app->setWindowOpacity(0.3, false);
        // Cleared in each round, so the assertion below proves that this call reached the opener.
        finish = nullptr;
        app->setWindowOpacity(0, c.permanent);
        ASSERT_TRUE(finish);
        EXPECT_EQ(parent, first.get()) << "no active window: the first one";
        EXPECT_EQ(title, "Window Opacity");
        EXPECT_NEAR(first->windowOpacity(), 0.3, 0.01) << "nothing changes before the dialog ends";
        finish(c.accepted, c.slider);
        // QWidget keeps opacity in steps of 1/255, so 0.55 reads back as 140/255, about 0.549;
        // hence the tolerance. The setting is a plain double and is compared as one.
        for (AbstractMainWindow* window : {first.get(), second.get()})
            EXPECT_NEAR(window->windowOpacity(), c.windows, 0.01) << c.permanent << c.accepted;
        EXPECT_DOUBLE_EQ(globalConfig()->value("application.windowOpacity").toDouble(), c.setting);
    }
    app->setOpacityDialogOpener(nullptr);
}

} // namespace test_ScriptInterfaceTest
