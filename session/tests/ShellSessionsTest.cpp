/*
 * Checks that login shells are read from a list file into session maps, and that the store imports
 * them as one group and finds the session of the user's shell. ShellsFixture builds programs,
 * links and the list in a temporary folder, so the results do not hang on the shells of the
 * machine. The store test steers the lookup through SHELL, a variable of the whole process.
 */
#include "StoreFixture.h"

#include "session/SessionFields.h"
#include "session/SessionList.h"
#include "session/ShellSessions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace test_ShellSessionsTest {

namespace {

// A folder of fake shells and a list of login shells naming them.
class ShellsFixture {
public:
    ShellsFixture()
    {
        QDir().mkpath(dir.filePath("bin"));
        QDir().mkpath(dir.filePath("usr"));
        makeProgram("bin/bash");
        makeProgram("bin/zsh");
        // Two links to one program: usr/bash repeats a name already found and is dropped, while
        // bin/rbash has a name of its own and is kept.
        QFile::link(dir.filePath("bin/bash"), dir.filePath("usr/bash"));
        QFile::link(dir.filePath("bin/bash"), dir.filePath("bin/rbash"));
        // It exists but has no execute permission, so detection has to pass over it.
        TestSupport::writeFile(dir.filePath("bin/notexec"), "");
        TestSupport::writeFile(list(), "# /etc/shells: valid login shells\n" + path("bin/bash") + "\n"
                                           + path("usr/bash") + "\n" + path("bin/rbash") + "\n"
                                           + path("bin/missing") + "\n" + path("bin/notexec") + "\n"
                                           + "relative/sh\n\n" + path("bin/zsh") + "\n");
    }

    QString list() const { return dir.filePath("shells"); }
    QByteArray path(const char* relative) const { return dir.filePath(relative).toUtf8(); }

    QTemporaryDir dir;

private:
    void makeProgram(const char* relative)
    {
        QFile file(dir.filePath(relative));
        TestSupport::writeFile(file.fileName(), "#!/bin/sh\n");
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
};

} // namespace

TEST(ShellSessions, ExistingProgramsOfTheListOncePerName)
{
    ShellsFixture shells;
    const QList<QVariantMap> found = ShellSessions::detect(shells.list(), QString());
    QStringList targets;
    for (const QVariantMap& shell : found)
        targets.append(shell["session.target"].toString());
    EXPECT_EQ(targets, QStringList({shells.path("bin/bash"), shells.path("bin/rbash"), shells.path("bin/zsh")}));

    const QVariantMap& bash = found[0];
    EXPECT_EQ(bash["session.label"].toString(), "bash");
    EXPECT_EQ(bash["session.system"].toString(), "linux");
    EXPECT_EQ(bash["process.workingDirectory"].toString(), "$(HomeDir)");
    EXPECT_EQ(bash["window.caretStyle"].toString(), "blinking line");

    // The user's shell counts even when the list lacks it.
    ShellsFixture other;
    // The copy keeps the execute permission of bin/zsh, without which bin/fish would not count as
    // a program.
    QFile::copy(other.dir.filePath("bin/zsh"), other.dir.filePath("bin/fish"));
    const QList<QVariantMap> withUser = ShellSessions::detect(other.list(), other.path("bin/fish"));
    EXPECT_EQ(withUser.last()["session.label"].toString(), "fish");
    EXPECT_TRUE(ShellSessions::detect(other.dir.filePath("none"), QString()).isEmpty());
    EXPECT_EQ(ShellSessions::defaultShellLabel("/usr/bin/zsh"), "zsh");
}

class ShellStoreTest : public StoreFixture {};

TEST_F(ShellStoreTest, ImportReplacesTheGroupAndFindsTheDefault)
{
    ShellsFixture shells;
    CTerminalConfig& store = loadStore();
    const QByteArray previous = qgetenv("SHELL");
    // Without SHELL there is no user's shell to add, so a missing list leaves nothing to import.
    qunsetenv("SHELL");
    EXPECT_FALSE(store.importShellSessions(shells.dir.filePath("none")));

    qputenv("SHELL", shells.path("bin/zsh"));
    ASSERT_TRUE(store.importShellSessions(shells.list()));
    // The second import replaces the group of the first: three sessions are expected below, not
    // six. SHELL names bin/zsh, which is in the list already and adds no fourth.
    ASSERT_TRUE(store.importShellSessions(shells.list()));
    ASSERT_TRUE(store.userSessions());
    const SessionList& sessions = *store.userSessions();
    ASSERT_EQ(sessions.size(), 3);
    EXPECT_EQ(sessions.text(0, "session.protocol"), "Shell");
    EXPECT_EQ(sessions.text(0, "session.group"), "Shell sessions");
    EXPECT_EQ(sessions.text(0, "session.system"), "linux");

    // Only the file name counts, whatever its case: this path is no session's target, yet it finds
    // zsh, the third session.
    qputenv("SHELL", "/somewhere/ZSH");
    EXPECT_EQ(store.defaultShellSessionUuid(), sessions.text(2, "session.uuid"));
    qputenv("SHELL", "/somewhere/tcsh");
    EXPECT_TRUE(store.defaultShellSessionUuid().isEmpty());
    qputenv("SHELL", previous);
}

} // namespace test_ShellSessionsTest
