// Two copies of the program on one profile: the second one is told that the
// profile is in use and writes nothing there, and a copy that dies, even by a
// kill, leaves the profile free. The copies are real processes: this test
// binary runs itself again as the other copy, through the same start-up.

#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "app/TextPrompt.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QMap>
#include <QProcess>

#include <chrono>
#include <iostream>
#include <thread>

namespace test_ProfileLockTest {

namespace {

const char copyVariable[] = "ARDVANE_TEST_OTHER_COPY";

// Every file under the profiles folder with its bytes.
QMap<QString, QByteArray> filesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, TestSupport::readFile(path));
    }
    return files;
}

// The other copy: this binary with only the copy's test, on the same profiles.
class OtherCopy {
public:
    OtherCopy(const QString& role, const QString& profiles)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(copyVariable, role);
        env.insert("ARDVANE_PROFILES", profiles);
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        env.remove("GTEST_FILTER");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ProfileOtherCopy.*"});
    }
    ~OtherCopy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(60000);
        }
    }
    // Waits for a line of the copy's output.
    bool waitFor(const QByteArray& text)
    {
        while (!output.contains(text)) {
            if (!process.waitForReadyRead(120000))
                return false;
            output += process.readAll();
        }
        return true;
    }
    bool finish()
    {
        const bool finished = process.waitForFinished(240000);
        output += process.readAll();
        return finished;
    }

    QProcess process;
    QByteArray output;
};

// Records every box and answers from a script of its own.
class ScriptedPrompts {
public:
    ScriptedPrompts(QList<Tovik::StandardButton> buttons, QStringList names)
        : buttons_(std::move(buttons))
        , names_(std::move(names))
    {
        MessagePrompt::setHandler([this](const MessagePromptRequest& request) {
            asked.append(request.text);
            return buttons_.isEmpty() ? Tovik::NoButton : buttons_.takeFirst();
        });
        TextPrompt::setHandler([this](const TextPromptRequest& request) {
            offered.append(request.items);
            TextPromptAnswer answer;
            answer.accepted = !names_.isEmpty();
            answer.text = names_.isEmpty() ? QString() : names_.takeFirst();
            return answer;
        });
    }
    ~ScriptedPrompts()
    {
        MessagePrompt::setHandler({});
        TextPrompt::setHandler({});
    }

    QStringList asked;
    QStringList offered;

private:
    QList<Tovik::StandardButton> buttons_;
    QStringList names_;
};

} // namespace

// Runs only as the other copy of the tests below.
TEST(ProfileOtherCopy, StartsOnTheSameProfile)
{
    const QString role = qEnvironmentVariable(copyVariable);
    if (role.isEmpty())
        GTEST_SKIP() << "run by the profile lock tests";
    SuperApplication* app = superApp();
    if (role == "holder") {
        app->initialize();
        std::cout << "held by " << QCoreApplication::applicationPid() << std::endl;
        // Ended by the test, with a kill.
        for (int i = 0; i < 2400; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return;
    }
    // The second copy: does what a person's run does, work and quit.
    MessagePrompt::setHandler([](const MessagePromptRequest& request) {
        std::cout << "asked: " << request.text.simplified().toStdString() << std::endl;
        return Tovik::NoButton;
    });
    app->initialize();
    app->setOption("test.secondCopy", true);
    app->onAboutToQuit();
    std::cout << "second copy done" << std::endl;
}

TEST(ProfileLock, ASecondCopyOnABusyProfileIsToldAndWritesNothingThere)
{
    TestProfile profile;
    SuperApplication* app = superApp();
    ScriptedPrompts prompts({}, {});
    app->initialize();
    ASSERT_TRUE(prompts.asked.isEmpty());
    app->setOption("test.firstCopy", true);
    ASSERT_TRUE(globalConfig()->save());
    const QMap<QString, QByteArray> before = filesUnder(profile.profilesFolder());

    OtherCopy second("second", profile.profilesFolder());
    ASSERT_TRUE(second.finish()) << second.output.toStdString();
    EXPECT_EQ(second.process.exitCode(), 0) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains("second copy done")) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains("asked: The profile \"default.v10\" is in use by another copy of Ardvane (process "
                                       + QByteArray::number(QCoreApplication::applicationPid()) + ")"))
        << second.output.toStdString();
    const QMap<QString, QByteArray> after = filesUnder(profile.profilesFolder());
    EXPECT_EQ(after.keys(), before.keys());
    EXPECT_TRUE(after == before) << "the second copy wrote into the profile";
}

TEST(ProfileLock, AnotherProfileMayBeOpenedAndAKilledCopyLeavesItsProfileFree)
{
    TestProfile profile;
    QDir().mkpath(profile.profilesFolder() + "work");
    SuperApplication* app = superApp();
    OtherCopy holder("holder", profile.profilesFolder());
    ASSERT_TRUE(holder.waitFor("held by")) << holder.output.toStdString();
    const QString inUse = QString("The profile \"default.v10\" is in use by another copy of Ardvane (process %1)")
                              .arg(holder.process.processId());

    {
        // A name that leaves the profiles folder is refused, and the question
        // comes again; the busy profile is not offered.
        ScriptedPrompts prompts({Tovik::YesButton, Tovik::OkButton, Tovik::YesButton}, {"../escape", "other"});
        EXPECT_TRUE(app->initialize());
        ASSERT_EQ(prompts.asked.size(), 3);
        EXPECT_TRUE(prompts.asked[0].startsWith(inUse)) << prompts.asked[0].toStdString();
        EXPECT_TRUE(prompts.asked[1].contains("cannot be a profile")) << prompts.asked[1].toStdString();
        EXPECT_TRUE(prompts.asked[2].startsWith(inUse));
        EXPECT_EQ(prompts.offered, (QStringList{"work", "work"}));
        EXPECT_EQ(globalConfig()->profileName(), QByteArray("other"));
        EXPECT_FALSE(QFileInfo::exists(profile.profilesFolder() + "../escape"));
    }
    {
        ScriptedPrompts prompts({Tovik::NoButton}, {});
        profile.reload();
        EXPECT_FALSE(app->initialize()) << "the user chose to quit";
        EXPECT_EQ(prompts.asked.size(), 1);
    }

    holder.process.kill();
    ASSERT_TRUE(holder.process.waitForFinished(60000));
    ScriptedPrompts prompts({}, {});
    profile.reload();
    EXPECT_TRUE(app->initialize());
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join('\n').toStdString();
    EXPECT_EQ(globalConfig()->profileName(), QByteArray("default.v10"));
}

} // namespace test_ProfileLockTest
