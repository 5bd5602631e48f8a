// The notification queue and its delivery: batches keep only the newest of
// the state-like kinds, real threads post into one queue, a subscribed kind
// reaches the owner once per batch, and views sharing a document keep the
// union of their subscriptions.
#include "text/widgets/tests/EditorWidgetFixture.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/widgets/NotificationQueue.h"

#include <gtest/gtest.h>

#include <QEvent>

#include <atomic>
#include <thread>

namespace test_NotificationTest {

namespace {

constexpr int kSubscribe = 30004;
constexpr int kUnsubscribe = 30006;
constexpr int kReplaceSelection = 2170;

// The document tells which kinds are wanted from a 64-bit mask, so the one is widened to uint64_t
// before the shift: a plain int could not hold a bit at index 32 or above. An index of 3 would
// give 8.
uint64_t bitOf(int type)
{
    return uint64_t(1) << notificationBitOfType(type);
}

// Reduces a batch to its event types in delivery order, so a whole batch can be compared with a
// plain list. Which object of a type survived is lost here, and the end of the first test checks
// that separately.
std::vector<int> types(const QList<QSharedPointer<QEvent>>& batch)
{
    std::vector<int> out;
    for (const auto& event : batch)
        out.push_back(static_cast<int>(event->type()));
    return out;
}

// When a state kind is posted again, the survivor takes the place of its last post, not its first:
// paint, char, paint comes out as char, paint. Likewise focus in, out, in leaves out before in.
TEST(NotificationQueue, BatchKeepsTheNewestOfStateKindsAndEveryOtherInOrder)
{
    using SciEventType::CharAdded;
    using SciEventType::FocusIn;
    using SciEventType::FocusOut;
    using SciEventType::Paint;
    using SciEventType::Zoom;
    constexpr int TextChange = SciEventType::TextChange;
    struct Case {
        const char* name;
        std::vector<QSharedPointer<QEvent>> posted;
        std::vector<int> delivered;
    };
    const Case cases[] = {
        {"paint, char, paint",
         {QSharedPointer<QEvent>(new SciPaintEvent), QSharedPointer<QEvent>(new SciCharAddedEvent('a', 0, 1)),
          QSharedPointer<QEvent>(new SciPaintEvent)},
         {CharAdded, Paint}},
        {"text changes are all kept",
         {QSharedPointer<QEvent>(new SciTextChangeEvent(TextChange, 0, 0, 0, 1, 0)),
          QSharedPointer<QEvent>(new SciTextChangeEvent(TextChange, 1, 0, 0, 1, 0))},
         {TextChange, TextChange}},
        {"zoom twice",
         {QSharedPointer<QEvent>(new SciZoomEvent(1)), QSharedPointer<QEvent>(new SciZoomEvent(2))},
         {Zoom}},
        {"focus in and out are kinds of their own",
         {QSharedPointer<QEvent>(new SciFocusEvent(FocusIn)), QSharedPointer<QEvent>(new SciFocusEvent(FocusOut)),
          QSharedPointer<QEvent>(new SciFocusEvent(FocusIn))},
         {FocusOut, FocusIn}},
    };
    for (const Case& c : cases) {
        NotificationQueue queue;
        for (const auto& event : c.posted)
            queue.post(event);
        EXPECT_EQ(types(queue.takeBatch()), c.delivered) << c.name;
        EXPECT_EQ(queue.size(), 0) << c.name;
    }

    // The type list above cannot tell which of two zooms was kept. Comparing shared pointers
    // compares the objects' addresses, so this passes only if the second event posted is the one
    // delivered.
    NotificationQueue queue;
    queue.post(QSharedPointer<QEvent>(new SciZoomEvent(1)));
    const QSharedPointer<QEvent> newest(new SciZoomEvent(7));
    queue.post(newest);
    EXPECT_EQ(queue.takeBatch().front(), newest);
}

// A post wakes a delivery exactly when it finds the queue empty: in one
// thread only the first of a run of posts does, and across threads every
// wake stands for exactly one batch that the GUI side takes.
TEST(NotificationQueue, OnlyThePostIntoAnEmptyQueueWakesADeliveryAcrossThreads)
{
    const auto textChange = [](int position) {
        return QSharedPointer<QEvent>(new SciTextChangeEvent(SciEventType::TextChange, position, 0, 0, 1, 0));
    };
    {
        NotificationQueue queue;
        EXPECT_TRUE(queue.post(textChange(0)));
        EXPECT_FALSE(queue.post(textChange(1)));
        EXPECT_FALSE(queue.post(textChange(2)));
        EXPECT_EQ(queue.takeBatch().size(), 3);
        EXPECT_TRUE(queue.post(textChange(3))) << "the queue was taken empty";
    }

    NotificationQueue queue;
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    // The workers raise the first counter while the taker raises the other two, so they are
    // atomic; they are compared only after every thread has been joined.
    std::atomic<int> wakes{0};
    std::atomic<int> taken{0};
    std::atomic<int> batches{0};
    std::atomic<bool> posting{true};
    // The GUI side keeps taking batches while the workers post.
    std::thread taker([&] {
        // The flag is read before the size. Once it reads false all workers have finished, so a
        // size of 0 then really means that nothing more will come, and leftovers are still taken
        // first.
        while (posting.load() || queue.size() > 0) {
            const int size = queue.takeBatch().size();
            taken += size;
            // The loop spins without waiting and often finds nothing. An empty take adds 0 here;
            // counting it would push batches above the number of wakes.
            batches += size > 0;
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                if (queue.post(textChange(i)))
                    ++wakes;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    // Cleared only after the workers are joined. If it were cleared earlier, the taker could see
    // an empty queue between two posts and leave, and fewer than 4 * 2000 = 8000 events would be
    // taken.
    posting = false;
    taker.join();
    EXPECT_EQ(taken.load(), kThreads * kEach) << "text changes are never dropped";
    EXPECT_EQ(wakes.load(), batches.load()) << "one wake per batch, neither more nor fewer";
}

TEST(NotificationDelivery, SubscribedPaintReachesTheOwnerOncePerBatch)
{
    ShownEditor shown;
    // Counting starts from here, so paints made while the editor was being shown do not matter.
    shown.view.painted = 0;
    // A grab renders the viewport at once, inside the call, so a paint happens without waiting for
    // the event loop.
    shown.widget->viewport()->grab();
    ShownEditor::settle();
    EXPECT_EQ(shown.view.painted, 0) << "nothing is posted without a subscription";

    shown.widget->send(kSubscribe, QVariant::fromValue<qulonglong>(bitOf(SciEventType::Paint)));
    // Three paints land in the queue before the loop runs, and they fold into one: the count goes
    // from 0 to 1 after settling, not to 3.
    for (int i = 0; i < 3; ++i)
        shown.widget->viewport()->grab();
    EXPECT_EQ(shown.view.painted, 0) << "delivery waits for the event loop";
    ShownEditor::settle();
    EXPECT_EQ(shown.view.painted, 1);

    // A paint after the batch was taken makes a delivery of its own.
    shown.widget->viewport()->grab();
    ShownEditor::settle();
    EXPECT_EQ(shown.view.painted, 2);
}

TEST(NotificationDelivery, APostFromAWorkerThreadIsDeliveredOnTheGuiThread)
{
    ShownEditor shown;
    EditorPlatform* editor = shown.widget->editor();
    std::thread worker([editor] {
        editor->postEvent(QSharedPointer<QEvent>(new SciZoomEvent(3)));
        editor->postEvent(QSharedPointer<QEvent>(new SciZoomEvent(4)));
    });
    // Joining first makes the next check certain: both zooms are already posted, yet the owner has
    // seen neither, because this thread has not run its event loop. Settling then delivers 4
    // alone, the newer of the two.
    worker.join();
    EXPECT_TRUE(shown.view.zooms.empty());
    ShownEditor::settle();
    EXPECT_EQ(shown.view.zooms, std::vector<int>{4});
}

TEST(NotificationDelivery, TextChangeSubscriptionUsesTheBitTheDocumentPostsWith)
{
    ShownEditor shown;
    shown.widget->send(kSubscribe, QVariant::fromValue<qulonglong>(bitOf(SciEventType::TextChange)));
    // The two insertions give two records, since text changes are not folded. The first puts 3
    // bytes at 0 and leaves the caret behind them, so the second reports position 3 and 2 bytes.
    shown.widget->send(kReplaceSelection, QByteArray("abc"));
    shown.widget->send(kReplaceSelection, QByteArray("de"));
    ShownEditor::settle();
    ASSERT_EQ(shown.view.textChanges.size(), 2u);
    EXPECT_EQ(shown.view.textChanges[0].position, 0);
    EXPECT_EQ(shown.view.textChanges[0].inserted, 3);
    EXPECT_EQ(shown.view.textChanges[1].position, 3);
    EXPECT_EQ(shown.view.textChanges[1].inserted, 2);
}

TEST(NotificationDelivery, OneViewUnsubscribingNeverSilencesAnotherOfTheSameDocument)
{
    ShownEditor first;
    ShownEditor second;
    // The document is shared before anyone subscribes, so both subscriptions are made while the
    // two views hold the same document.
    second.widget->editor()->setDocument(first.widget->editor()->sharedDocument());
    const QVariant textBit = QVariant::fromValue<qulonglong>(bitOf(SciEventType::TextChange));
    first.widget->send(kSubscribe, textBit);
    second.widget->send(kSubscribe, textBit);
    second.widget->send(kUnsubscribe, textBit);
    // The second view has set and withdrawn the same bit the first one still wants. A document
    // that merely cleared the bit on request would fail here.
    EXPECT_TRUE(first.widget->editor()->document()->testNotificationBits(bitOf(SciEventType::TextChange)));

    first.widget->send(kReplaceSelection, QByteArray("shared"));
    ShownEditor::settle();
    ASSERT_EQ(first.view.textChanges.size(), 1u);
    EXPECT_EQ(first.view.textChanges[0].inserted, 6);

    // Once neither view wants it, the document stops making it.
    first.widget->send(kUnsubscribe, textBit);
    EXPECT_FALSE(first.widget->editor()->document()->testNotificationBits(bitOf(SciEventType::TextChange)));
}

} // namespace

} // namespace test_NotificationTest
