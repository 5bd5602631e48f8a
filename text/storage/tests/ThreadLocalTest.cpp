/*
 * Checks that a ThreadLocal member hands each thread its own Record, drops the record once its
 * thread has finished, and deletes those left when the owner goes. Record counts its living
 * instances in a static atomic, so a test can tell deletion from mere unlinking by comparing the
 * count with the one it took at the start. Where a thread must still be running during a check,
 * atomic flags hold it in a loop until the test lets it go.
 */
#include "text/storage/ThreadLocal.h"

#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

namespace test_ThreadLocalTest {

namespace {
// Declared ahead because Record points to its owner while Owner holds the store of Records by
// value.
struct Owner;
struct Record {
    using Owner = test_ThreadLocalTest::Owner;
    explicit Record(Owner* owner)
        : owner(owner)
    {
        ++alive;
    }
    ~Record() { --alive; }
    Owner* owner;
    int value = 0;
    static std::atomic<int> alive;
};
std::atomic<int> Record::alive{0};

struct Owner {
    ThreadLocal<Record> records{this};
};

// Runs a function on a new QThread and waits until the thread has finished.
void runOnThread(const std::function<void()>& work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    thread->wait();
}
} // namespace

TEST(ThreadLocal, CreatingThreadGetsOneUnwatchedEntry)
{
    Owner owner;
    Record* first = owner.records.local();
    EXPECT_EQ(first, owner.records.local());
    EXPECT_EQ(first->owner, &owner);
    EXPECT_EQ(owner.records.entryCount(), 1u);
}

TEST(ThreadLocal, FinishedThreadLosesItsEntry)
{
    const int before = Record::alive;
    {
        Owner owner;
        std::atomic<Record*> seen{nullptr};
        runOnThread([&] { seen = owner.records.local(); });
        // Only the pointer's value is looked at: the record may already be deleted with its
        // thread.
        EXPECT_NE(seen.load(), nullptr);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return owner.records.entryCount() == 0; }));
    }
    EXPECT_EQ(Record::alive, before);
}

TEST(ThreadLocal, DestroyingTheOwnerDeletesEntriesOfRunningThreads)
{
    const int before = Record::alive;
    auto owner = std::make_unique<Owner>();
    std::atomic<bool> made{false}, release{false};
    std::unique_ptr<QThread> thread(QThread::create([&] {
        owner->records.local();
        made = true;
        while (!release)
            QThread::msleep(1);
    }));
    thread->start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return made.load(); }));
    owner->records.local();
    // After setting made the thread reads only release, so it no longer touches the owner
    // destroyed here.
    owner.reset();
    EXPECT_EQ(Record::alive, before);
    release = true;
    thread->wait();
}

TEST(ThreadLocal, ANewThreadNeverInheritsADeadThreadsEntry)
{
    Owner owner;
    // Thread ids come back quickly: a new thread with a dead thread's id must
    // still get a fresh entry of its own.
    for (int round = 0; round < 20; ++round) {
        runOnThread([&] { owner.records.local()->value = 42; });
        std::atomic<int> seen{-1};
        std::atomic<bool> release{false};
        std::unique_ptr<QThread> thread(QThread::create([&] {
            seen = owner.records.local()->value;
            owner.records.local()->value = 7;
            while (!release)
                QThread::msleep(1);
            // A fresh entry gives 0 and then keeps the 7, so seen stays 0. An inherited entry
            // would give 42, and an entry lost between the two calls 1000.
            seen.fetch_add(owner.records.local()->value == 7 ? 0 : 1000);
        }));
        thread->start();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return seen != -1; }));
        release = true;
        thread->wait();
        EXPECT_EQ(seen, 0);
    }
    EXPECT_TRUE(TestSupport::waitUntil([&] { return owner.records.entryCount() == 0; }));
}

TEST(ThreadLocal, ConcurrentFirstUsesGetSeparateEntries)
{
    Owner owner;
    std::atomic<Record*> a{nullptr};
    std::atomic<Record*> b{nullptr};
    std::atomic<int> arrived{0};
    // Both threads keep running until both have their entries.
    auto work = [&](std::atomic<Record*>& seen) {
        seen = owner.records.local();
        ++arrived;
        // If one thread ended early its record could be freed and the other's allocated at the
        // same address, making two correct entries compare equal.
        while (arrived < 2)
            QThread::yieldCurrentThread();
    };
    std::unique_ptr<QThread> first(QThread::create([&] { work(a); }));
    std::unique_ptr<QThread> second(QThread::create([&] { work(b); }));
    first->start();
    second->start();
    first->wait();
    second->wait();
    EXPECT_NE(a.load(), b.load());
}

} // namespace test_ThreadLocalTest
