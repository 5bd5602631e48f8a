// The owner of a session's thread: starting the session there, stopping and
// joining, replacing the worker.

#include "app/ConfigDocument.h"
#include "session/SessionThread.h"
#include "session/SuperSession.h"
#include "session/tests/AskSession.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

namespace test_SessionThreadTest {

namespace {

// Notes the thread its open ran on.
class ProbeSession : public SuperSession {
public:
    ProbeSession()
        : SuperSession(nullptr)
    {
    }
    std::atomic<QThread*> openedOn{nullptr};

protected:
    void open() override { openedOn.store(QThread::currentThread()); }
};

// Starts the session on the thread as an owner would, with no owner to delete it.
bool startOn(QThread& thread, SuperSession& session)
{
    session.moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, &session, &SuperSession::start, Qt::DirectConnection);
    thread.start();
    return TestSupport::waitUntil([&session] { return session.isStarted(); });
}

} // namespace

TEST(SessionThread, StartsTheSessionOnItsOwnThreadAndJoinsOnStop)
{
    SessionThread owner;
    QSignalSpy started(&owner, &SessionThread::started);
    QPointer<ProbeSession> session = new ProbeSession;
    owner.setWorker(session);
    EXPECT_FALSE(owner.thread()->isRunning()); // handing over does not start it
    EXPECT_FALSE(askSession(session, SuperSession::HostName).isValid());

    owner.start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session->openedOn.load() != nullptr; }));
    EXPECT_EQ(session->openedOn.load(), owner.thread());
    EXPECT_NE(session->openedOn.load(), QThread::currentThread());
    EXPECT_TRUE(session->isStarted());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return started.count() == 1; }));
    // Now a request is answered by the session's thread.
    EXPECT_EQ(askSession(session, SuperSession::HostName).toString(), QString());
    EXPECT_TRUE(askSession(session, SuperSession::HostName).isValid());

    QThread* thread = owner.thread();
    owner.stop();
    EXPECT_TRUE(thread->isFinished());
    EXPECT_TRUE(session.isNull()); // deleted as its thread finished
}

// A session thread held by a call that does not come back (a transport call
// to a server that stopped answering) does not hold the caller of a request
// with it: the caller goes on, and the answer comes once the thread does.
TEST(SessionThread, ARequestToAHeldThreadIsAnsweredOnceItGoesOn)
{
    SessionThread owner;
    QPointer<ProbeSession> session = new ProbeSession;
    owner.setWorker(session);
    owner.start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isStarted(); }));
    QSemaphore released;
    std::atomic<bool> held{true};
    QMetaObject::invokeMethod(
        session,
        [&] {
            released.tryAcquire(1, 10000);
            held.store(false);
        },
        Qt::QueuedConnection);
    QObject receiver;
    QList<QVariant> answers;
    session->asyncRequest(SuperSession::HostName, QVariant(), QVariant(), &receiver,
        [&answers](const QVariant& answer) { answers.append(answer); });
    TestSupport::spin(200);
    EXPECT_TRUE(held.load());
    EXPECT_TRUE(answers.isEmpty());
    released.release();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !answers.isEmpty(); }));
    EXPECT_FALSE(held.load());
    EXPECT_TRUE(answers.first().isValid());
    owner.stop();
}

TEST(SessionThread, SameWorkerTwiceKeepsRunningAndNullWorkerStopsIt)
{
    SessionThread owner;
    QPointer<ProbeSession> session = new ProbeSession;
    owner.setWorker(session);
    owner.start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isStarted(); }));

    owner.setWorker(session);
    EXPECT_TRUE(owner.thread()->isRunning());

    QThread* thread = owner.thread();
    owner.setWorker(nullptr);
    EXPECT_FALSE(thread->isRunning());
    EXPECT_TRUE(session.isNull());
    EXPECT_EQ(owner.thread(), thread); // kept for a later worker

    // The same thread carries the next session.
    QPointer<ProbeSession> next = new ProbeSession;
    owner.setWorker(next);
    owner.start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return next->openedOn.load() != nullptr; }));
    EXPECT_EQ(next->openedOn.load(), thread);
}

TEST(SessionThread, DestroyingAnOwnerWhoseThreadNeverRanDeletesTheSession)
{
    QPointer<ProbeSession> session = new ProbeSession;
    {
        SessionThread owner;
        owner.setWorker(session);
    }
    EXPECT_TRUE(session.isNull());
}

TEST(SessionThread, RequestToASessionWhoseThreadEndedAnswersNull)
{
    // A session left behind by its thread (no owner deletes it here): a
    // request must not wait for a loop that will never run again.
    QThread thread;
    auto session = std::make_unique<ProbeSession>();
    ASSERT_TRUE(startOn(thread, *session));
    thread.quit();
    ASSERT_TRUE(thread.wait(5000));

    EXPECT_FALSE(askSession(session.get(), SuperSession::HostName).isValid());
}

// A request that hands its answer back later gets the null answer, on the
// main thread, from a session whose thread ended before the request or
// while it was still queued there: the one asking must not wait for good.
TEST(SessionThread, LaterAnswerFromASessionWhoseThreadEndsIsNull)
{
    QThread thread;
    auto session = std::make_unique<ProbeSession>();
    ASSERT_TRUE(startOn(thread, *session));

    QObject receiver;
    QList<QVariant> answers;
    QThread* answeredOn = nullptr;
    const auto ask = [&] {
        session->asyncRequest(SuperSession::HostName, QVariant(), QVariant(), &receiver, [&](const QVariant& result) {
            answers << result;
            answeredOn = QThread::currentThread();
        });
    };
    // Queued behind a step that holds the thread until its loop is told to quit.
    QSemaphore holding;
    QSemaphore release;
    QMetaObject::invokeMethod(session.get(), [&] {
        holding.release();
        release.acquire();
    });
    holding.acquire();
    ask();
    thread.quit();
    release.release();
    ASSERT_TRUE(thread.wait(5000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answers.size() == 1; })) << "queued when the thread ended";
    EXPECT_FALSE(answers[0].isValid());
    EXPECT_EQ(answeredOn, QThread::currentThread());

    ask();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answers.size() == 2; })) << "asked after the thread ended";
    EXPECT_FALSE(answers[1].isValid());
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 2) << "answered once";
}

} // namespace test_SessionThreadTest
