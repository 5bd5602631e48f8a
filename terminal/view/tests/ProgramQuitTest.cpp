#include "ProgramProfile.h"

#include <gtest/gtest.h>

namespace test_ProgramQuitTest {

// A desktop session ends the program with a termination signal while a
// local shell tab is open and the close question is on: nobody is there to
// answer it, so the program must not ask.
TEST(PeerProgramQuit, ATerminationSignalEndsTheProgramWithAShellTabOpen)
{
    ProgramProfile profile;
    ASSERT_TRUE(profile.firstStart());
    const QString shell = profile.uuidOf(QStringLiteral("sh"));
    ASSERT_FALSE(shell.isEmpty()) << TestSupport::readFile(profile.sessionsPath()).constData();
    ASSERT_TRUE(profile.openAtStart({shell}));

    // The second start opens the shell tab; the close question is on.
    ProgramProcess second(QStringLiteral(ARDVANE_PROGRAM), profile.home.path());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return second.catchesTermination() && second.hasChildren(); }, 30000));
    EXPECT_TRUE(second.terminate(20000)) << "the program waited on something after the termination signal";
}

} // namespace test_ProgramQuitTest
