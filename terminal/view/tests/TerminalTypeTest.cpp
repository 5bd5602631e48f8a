// The terminal type a new shell tab gets, as the programs on it see it: what
// their terminal database says it can do, and what it does when they use it.
#include "TermViewFixture.h"

#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermAttributes.h"
#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/TermScreen.h"

#include <QMetaObject>

#include <atomic>
#include <memory>

namespace test_TerminalTypeTest {

class TerminalTypeTest : public TermViewFixture {
protected:
    // A shell tab of the stored shell session, its prompt shown.
    TerminalWidget* openShell()
    {
        TerminalWidget* view = newWidget();
        return openAndWait(view, addShellSession()) ? view : nullptr;
    }

    // Runs the call on the emulator's own thread and waits for it, the loop
    // going on meanwhile: the emulator may ask the view while it runs.
    template <class Call>
    static void onEmulatorThread(TerminalWidget* view, Call call)
    {
        SuperCommander* commander = view->boundCommander();
        auto done = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(
            commander,
            [commander, &call, done] {
                call(commander->core().screen());
                done->store(true);
            },
            Qt::QueuedConnection);
        // The call refers to this frame: it is waited for whatever it takes.
        while (!done->load())
            TestSupport::spin(5);
    }

    // The rows of the emulator's active screen, trailing blanks cut.
    static QStringList screenRows(TerminalWidget* view)
    {
        QStringList rows;
        onEmulatorThread(view, [&rows](const TermScreen& screen) {
            for (int row = 0; row < screen.rows(); ++row)
                rows.append(screen.lineAt(row).textOf(0, screen.columns()).trimmed());
        });
        return rows;
    }

    // The line of the program's output that begins with the marker.
    static QString outputLine(TerminalWidget* view, const QString& marker)
    {
        QString line;
        TestSupport::waitUntil([&] {
            const QStringList rows = screenRows(view);
            for (const QString& row : rows) {
                if (row.startsWith(marker) && row.endsWith(QLatin1String(" end")))
                    line = row;
            }
            return !line.isEmpty();
        });
        return line;
    }
};

TEST_F(TerminalTypeTest, PeerProgramsFindTheTypeWithItsColoursInTheirDatabase)
{
    TerminalWidget* view = openShell();
    ASSERT_NE(view, nullptr) << text(view).toStdString();
    view->write(QStringLiteral("echo ty''pe $TERM $(tput colors) end\r"));
    EXPECT_EQ(outputLine(view, QStringLiteral("type ")), QStringLiteral("type xterm-256color 256 end"));
}

TEST_F(TerminalTypeTest, PeerColoursTheDatabaseOffersAndTrueColourReachTheCells)
{
    TerminalWidget* view = openShell();
    ASSERT_NE(view, nullptr) << text(view).toStdString();
    // The 256-colour sequence comes from the terminal database, as a
    // program's own would; the true colour one as programs write it.
    view->write(QStringLiteral("printf 'co''lours '; tput setaf 196; printf R; printf '\\033[48;2;1;2;3mT\\033[0m end\\n'\r"));
    ASSERT_EQ(outputLine(view, QStringLiteral("colours ")), QStringLiteral("colours RT end"));
    TermAttributes red = 0;
    TermAttributes rgb = 0;
    onEmulatorThread(view, [&](const TermScreen& screen) {
        for (int row = 0; row < screen.rows(); ++row) {
            const TermLine& line = screen.lineAt(row);
            if (line.textOf(0, screen.columns()).startsWith(QLatin1String("colours RT"))) {
                red = line.cells[8].attributes;
                rgb = line.cells[9].attributes;
            }
        }
    });
    EXPECT_EQ(red, TermAttr::withForeground(0, 0xff0000, true));
    EXPECT_EQ(rgb, TermAttr::withBackground(TermAttr::withForeground(0, 0xff0000, true), 0x010203, true));
}

TEST_F(TerminalTypeTest, PeerAFullScreenProgramGivesBackTheScreenItFound)
{
    TerminalWidget* view = openShell();
    ASSERT_NE(view, nullptr) << text(view).toStdString();
    view->write(QStringLiteral("clear; echo be''fore\r"));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return screenRows(view).contains(QStringLiteral("before")); }));
    // No user's settings, no viminfo: the editor as the database alone makes it.
    view->write(QStringLiteral("vim -u NONE -i NONE -N\r"));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return screenRows(view).count(QStringLiteral("~")) > 5; }, 20000))
        << screenRows(view).join('\n').toStdString();
    view->write(QStringLiteral(":q\r"));
    EXPECT_TRUE(TestSupport::waitUntil([view] { return screenRows(view).contains(QStringLiteral("before")); }, 20000))
        << screenRows(view).join('\n').toStdString();
    EXPECT_FALSE(screenRows(view).contains(QStringLiteral("~"))) << screenRows(view).join('\n').toStdString();
}

} // namespace test_TerminalTypeTest
