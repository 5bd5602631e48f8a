// Synchronized input between test members standing in for terminal views.
#include "transport/SyncInputCenter.h"
#include "TestSyncView.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace test_SyncInputCenterTest {

namespace {

// Members are destroyed in reverse order, so the views go while the center still exists.
struct Views {
    SyncInputCenter center;
    TestView a, b, c;
};

} // namespace

TEST(SyncInputCenter, CopiesTypedTextWithinTheChannelUnlessPaused)
{
    Views v;
    for (TestView* view : {&v.a, &v.b, &v.c})
        v.center.join(view, 1);
    TestView other;
    v.center.join(&other, 2);

    v.a.type(QStringLiteral("ls\r"));
    EXPECT_EQ(v.b.sent, QStringLiteral("ls\r"));
    EXPECT_EQ(v.c.sent, QStringLiteral("ls\r"));
    EXPECT_EQ(other.sent, QString());

    // Written text with another reason is never copied, nor is a copy re-copied.
    v.a.type(QStringLiteral("x"), Tovik::SenderWriteReason);
    EXPECT_EQ(v.b.sent, QStringLiteral("ls\r"));

    // A paused view neither receives copies nor has its own text copied: "1" does not reach b, and
    // "2" stays in b. After the pause "3" flows again, so c ends with "ls\r13".
    v.center.setPaused(&v.b, true);
    v.a.type(QStringLiteral("1"));
    v.b.type(QStringLiteral("2"));
    EXPECT_EQ(v.c.sent, QStringLiteral("ls\r1"));
    EXPECT_EQ(v.b.sent, QStringLiteral("ls\r2"));
    v.center.setPaused(&v.b, false);
    v.b.type(QStringLiteral("3"));
    EXPECT_EQ(v.c.sent, QStringLiteral("ls\r13"));
    EXPECT_EQ(v.a.sent, QStringLiteral("ls\rx13"));
}

TEST(SyncInputCenter, MembershipChangesAndTheirSignals)
{
    Views v;
    QSignalSpy joined(&v.center, &SyncInputCenter::viewJoined);
    QSignalSpy left(&v.center, &SyncInputCenter::viewLeaved);
    // A view in no channel counts as paused, has channel 0 and cannot leave.
    EXPECT_TRUE(v.center.isPaused(&v.a));
    EXPECT_EQ(v.center.channelOf(&v.a), 0);
    EXPECT_EQ(v.center.leave(&v.a), -1);

    v.center.join(&v.a, 1);
    // Joining the same channel again is silent. Moving to another one is announced and clears the
    // pause.
    v.center.join(&v.a, 1);
    EXPECT_EQ(joined.count(), 1);
    v.center.setPaused(&v.a, true);
    v.center.join(&v.a, 2);
    EXPECT_EQ(joined.count(), 2);
    EXPECT_FALSE(v.center.isPaused(&v.a));

    // X and Y asked for, the channel held Y and Z.
    v.center.join(&v.b, 2);
    v.center.join(&v.c, 3);
    v.center.setChannelViews({&v.c, &v.b}, 3);
    v.center.join(&v.a, 3);
    joined.clear();
    // b and c are already members, so the only change is that a is dropped. The spy for leaving
    // was never cleared, so its count of 1 also shows that the earlier moves between channels sent
    // no viewLeaved. The single viewJoined carries 0, the number of no channel.
    v.center.setChannelViews({&v.c, &v.b}, 3);
    EXPECT_EQ(v.center.views(3), (QList<QObject*>{&v.b, &v.c}));
    ASSERT_EQ(left.count(), 1);
    EXPECT_EQ(left.at(0).at(0).value<QObject*>(), &v.a);
    ASSERT_EQ(joined.count(), 1);
    EXPECT_EQ(joined.at(0).at(1).toInt(), 0);

    {
        // A view destroyed while it is a member must drop out by itself, or the next typed text
        // would be sent to a dead object.
        auto gone = std::make_unique<TestView>();
        v.center.join(gone.get(), 3);
    }
    v.b.type(QStringLiteral("still"));
    EXPECT_EQ(v.c.sent, QStringLiteral("still"));
    EXPECT_EQ(v.center.views(3).size(), 2);

    v.center.leaveChannel(3);
    EXPECT_TRUE(v.center.views(3).isEmpty());
    EXPECT_EQ(SyncInputCenter::syncChannelName(0), QString());
    // Channels are lettered from 1, so 1 is A and 4 is D; 0 has no name.
    EXPECT_EQ(SyncInputCenter::syncChannelName(4), QStringLiteral("D"));
    EXPECT_EQ(SyncInputCenter::syncChannelIconName(1), QStringLiteral("tovik::syncChannelA"));
}

} // namespace test_SyncInputCenterTest
