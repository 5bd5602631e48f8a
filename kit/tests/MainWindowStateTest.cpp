/*
 * Checks how a main window writes its kits to a byte record and reads them back, from whole and
 * from damaged input. The flag given to saveState and restoreState is false for the full form,
 * from which an empty window makes its kits, and true for a snapshot laid over kits that already
 * exist. The tag tells restoreState which layout the bytes have. A kit's own record sits in its
 * "History" property, where the tests look for it.
 */
#include "app/StateBlob.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QIcon>
#include <QSignalSpy>
#include <QStackedWidget>

namespace test_MainWindowStateTest {

namespace {

// Names come in stack order, so comparing the list checks both which kits exist and how they are
// ordered. Kind "Editor" shows up as "EditorWindow".
QStringList kitsOf(const MainWindow& window)
{
    QStringList kits;
    for (int i = 0; i < window.kitStack()->count(); ++i)
        kits.append(window.kitStack()->widget(i)->objectName());
    return kits;
}

} // namespace

TEST(MainWindowState, FullFormRoundTripsKitsAndTheirRecords)
{
    MainWindow source;
    source.addKit("Terminal", true, "terminal state");
    source.addKit("Editor", false, "editor state");
    source.addKit("Unknown", false, "ignored");
    const QByteArray state = source.saveState(false);

    MainWindow target;
    // Set before the restore, the spy counts one change, the step from an empty stack to the first
    // kit. A switch to the editor and back on the way would add more.
    QSignalSpy currentChanges(target.kitStack(), &QStackedWidget::currentChanged);
    ASSERT_TRUE(target.restoreState(StateBlob::windowTag, state, false));
    EXPECT_EQ(kitsOf(target), (QStringList{"TerminalWindow", "EditorWindow"}));
    EXPECT_EQ(target.kitStack()->currentIndex(), 0);
    EXPECT_EQ(target.kitStack()->widget(1)->property("History").toByteArray(), QByteArray("editor state"));
    EXPECT_EQ(currentChanges.count(), 1);
    EXPECT_TRUE(target.updatesEnabled());
}

TEST(MainWindowState, OlderRecordsCarryAnIconAndTitlePerKit)
{
    QByteArray state;
    QDataStream stream(&state, QIODevice::WriteOnly);
    StateBlob::prepare(stream);
    // Kit count 1, current index 0, then name, icon, title and record for the kit. The icon and
    // title have to be read past to reach the record "s".
    stream << qint32(1) << qint32(0) << QString("Editor") << QIcon() << QString("title") << QByteArray("s");

    MainWindow target;
    ASSERT_TRUE(target.restoreState(0xB9E7E621, state, false));
    EXPECT_EQ(kitsOf(target), QStringList{"EditorWindow"});
    EXPECT_EQ(target.kitStack()->widget(0)->property("History").toByteArray(), QByteArray("s"));
}

TEST(MainWindowState, EmptyAndDamagedRecords)
{
    MainWindow target;
    EXPECT_FALSE(target.restoreState(StateBlob::windowTag, QByteArray(), false));
    EXPECT_TRUE(target.updatesEnabled());

    MainWindow source;
    source.addKit("Terminal", true, "terminal state");
    source.addKit("Editor", false, "editor state");
    const QByteArray state = source.saveState(false);
    // Cut inside the second kit: the first is read, the broken rest is not.
    target.restoreState(StateBlob::windowTag, state.left(state.size() - 4), false);
    EXPECT_EQ(kitsOf(target), QStringList{"TerminalWindow"});

    // A damaged record that names no terminal kit falls back to the kit a
    // new window starts with.
    QByteArray hostile = state;
    // The record opens with the kit count, so this one byte turns 2 into a count far above the
    // kits that follow.
    hostile[0] = char(0x7F);
    MainWindow other;
    other.restoreState(StateBlob::windowTag, hostile, false);
    EXPECT_EQ(kitsOf(other), QStringList{"TerminalWindow"});
    EXPECT_EQ(other.currentKit(false), other.findKit("Terminal", false));

    // The same cut with the kits swapped: the editor is read whole, the terminal is broken, and
    // the terminal kit still made comes behind the editor.
    MainWindow editorFirst;
    editorFirst.addKit("Editor", true, "editor state");
    editorFirst.addKit("Terminal", false, "terminal state");
    const QByteArray editorState = editorFirst.saveState(false);
    MainWindow cut;
    cut.restoreState(StateBlob::windowTag, editorState.left(editorState.size() - 4), false);
    EXPECT_EQ(kitsOf(cut), (QStringList{"EditorWindow", "TerminalWindow"}));
}

TEST(MainWindowState, SnapshotRestoresTheKitsThatExistAndTheWindowMode)
{
    MainWindow window;
    window.addKit("Terminal", true, QByteArray());
    window.addKit("Editor", false, "editor before");
    KitWindow* terminal = window.kitAt(0, true);
    terminal->setBarVisible("StatusBar", false);
    window.setWindowOpacity(0.5);
    const QByteArray snapshot = window.saveState(true);

    terminal->setBarVisible("StatusBar", true);
    window.kitAt(1, false)->setProperty("History", QByteArray("editor changed"));
    window.setWindowOpacity(1.0);
    ASSERT_TRUE(window.restoreState(StateBlob::windowTag, snapshot, true));
    EXPECT_EQ(kitsOf(window), (QStringList{"TerminalWindow", "EditorWindow"}));
    EXPECT_TRUE(terminal->isHidden("StatusBar"));
    // A kit never set up keeps its record: a snapshot changes no pending kit.
    EXPECT_EQ(window.kitAt(1, false)->property("History").toByteArray(), QByteArray("editor changed"));
    // Qt keeps the opacity as a whole number out of 255: 0.5 becomes 127, read back as about
    // 0.498, so an exact comparison would fail.
    EXPECT_NEAR(window.windowOpacity(), 0.5, 0.01);
}

// Truncated and mutated records of both forms read without harm: at most the
// kits whose records were whole are made.
TEST(MainWindowState, DamagedRecordsOfEitherFormAreReadSafely)
{
    MainWindow source;
    source.addKit("Terminal", true, "terminal state");
    source.addKit("Editor", false, "editor state");
    QByteArray older;
    {
        QDataStream stream(&older, QIODevice::WriteOnly);
        StateBlob::prepare(stream);
        stream << qint32(2) << qint32(1) << QString("Terminal") << QIcon() << QString("t") << QByteArray("a")
               << QString("Editor") << QIcon() << QString("e") << QByteArray("b");
    }
    const struct {
        uint32_t tag;
        QByteArray record;
    } forms[] = {{StateBlob::windowTag, source.saveState(false)}, {0xB9E7E621, older}};
    for (const auto& form : forms) {
        QList<QByteArray> damaged;
        // A record of n bytes gives n cut ones, lengths 0 to n - 1, and 3n with one byte replaced,
        // so 100 bytes make 400 trials.
        for (int length = 0; length < form.record.size(); ++length)
            damaged.append(form.record.left(length));
        for (int at = 0; at < form.record.size(); ++at) {
            for (const char value : {char(0x00), char(0x80), char(0xFF)}) {
                QByteArray mutated = form.record;
                mutated[at] = value;
                damaged.append(mutated);
            }
        }
        for (const QByteArray& bytes : damaged) {
            MainWindow target;
            // The result is not checked, since a changed byte inside a kit's text can still leave
            // a readable record.
            target.restoreState(form.tag, bytes, false);
            EXPECT_LE(kitsOf(target).size(), 2);
            EXPECT_TRUE(target.updatesEnabled());
        }
    }
}

} // namespace test_MainWindowStateTest
