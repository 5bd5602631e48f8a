// The built program as a person first meets it: a fresh home and profile, the
// shipped settings, a real X server with a window manager, keys typed with
// xdotool. Each kit's first task: a shell session made in the New Session
// dialog runs a typed command; the editor opens, edits and saves a file.

#include "testing/ProgramUnderX.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

namespace test_ProgramUnderXTest {

class ProgramUnderXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString failed = program.start(QStringLiteral(ARDVANE_PROGRAM));
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }

    // Keys pressed before a window is ready to take them are lost (a menu
    // still building, a kit switch still queued): the step is repeated until
    // its window shows.
    bool untilWindow(const std::function<bool()>& step, const QString& title)
    {
        QElapsedTimer clock;
        clock.start();
        while (!clock.hasExpired(120000)) {
            if (!step())
                return false;
            for (int look = 0; look < 30; ++look) {
                if (windowShown(title))
                    return true;
                TestSupport::spin(100);
            }
        }
        return false;
    }
    bool windowShown(const QString& title) const
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), title});
        return search.waitForFinished(60000) && !search.readAllStandardOutput().trimmed().isEmpty();
    }

    static bool untilSaved(const QString& path, const QByteArray& bytes, int boundMs = 120000)
    {
        for (int look = 0; look < boundMs / 100; ++look) {
            if (TestSupport::readFile(path) == bytes)
                return true;
            TestSupport::spin(100);
        }
        return false;
    }

    TestSupport::ProgramUnderX program;
};

TEST_F(ProgramUnderXTest, AShellSessionMadeInTheNewSessionDialogRunsATypedCommand)
{
    ASSERT_TRUE(untilWindow([&] { return program.key(QStringLiteral("ctrl+shift+t")); }, QStringLiteral("New Session")));
    // The dialog's Shell page offers the first shell of the machine; Connect
    // starts it in a tab, which names the window.
    ASSERT_TRUE(program.key(QStringLiteral("alt+h")));
    ASSERT_TRUE(untilWindow([&] { return program.key(QStringLiteral("Return")); }, QStringLiteral("sh - ")));
    const QString out = program.home() + QStringLiteral("/typed");
    // Keys typed while the shell still starts are not its yet: as a person
    // does, the command is typed again until it has run.
    bool ran = false;
    for (int attempt = 0; attempt < 24 && !ran; ++attempt) {
        ASSERT_TRUE(program.type(QStringLiteral("echo $((6*7)) > ") + out + QLatin1Char('\n')));
        ran = untilSaved(out, "42\n", 5000);
    }
    EXPECT_TRUE(ran) << TestSupport::readFile(out).toStdString();
}

TEST_F(ProgramUnderXTest, TheEditorOpensEditsAndSavesAFile)
{
    const QString path = program.home() + QStringLiteral("/note.txt");
    ASSERT_TRUE(TestSupport::writeFile(path, "first line\n"));
    ASSERT_TRUE(untilWindow(
        [&] { return program.key(QStringLiteral("ctrl+shift+e")) && program.key(QStringLiteral("ctrl+o")); },
        QStringLiteral("Open")));
    ASSERT_TRUE(program.type(path));
    // The first Enter may only take the name the completer offers.
    ASSERT_TRUE(untilWindow([&] { return program.key(QStringLiteral("Return")); }, QStringLiteral("note.txt - ")));
    ASSERT_TRUE(program.key(QStringLiteral("ctrl+End")));
    ASSERT_TRUE(program.type(QStringLiteral("typed here")));
    ASSERT_TRUE(program.key(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(untilSaved(path, "first line\ntyped here"))
        << TestSupport::readFile(path).toStdString();
}

} // namespace test_ProgramUnderXTest
