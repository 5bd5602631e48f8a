/*
 * Exercises the general rules of Editor::sendMessage rather than single messages: what unknown
 * numbers answer, when macro events are posted, how exceptions turn into a status, and which
 * parameter types are accepted. The fixture sends messages to one TestEditor and judges them by
 * the document text, the status and the list of posted events. Recording needs two switches, the
 * macro bit in the notification mask and the start message. Terminal writes likewise depend on the
 * content type set beforehand.
 */
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/Selection.h"
#include "text/editor/TerminalSnapshot.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace test_MessageDispatchTest {

namespace {

constexpr uint64_t kMacroBit = uint64_t(1) << 20;

// Unpacks a byte-string answer. A value that is not a byte string marks the test as failed but
// does not stop it, and the caller goes on with whatever out holds.
QByteArray bytes(const QVariant& value)
{
    QByteArray out;
    EXPECT_TRUE(Editor::bytesOf(value, &out)) << value.typeName();
    return out;
}

struct MessageFixture : ::testing::Test {
    QVariant send(int32_t message, const QVariant& w = QVariant(), const QVariant& l = QVariant())
    {
        return editor.sendMessage(message, w, l);
    }
    std::string text() { return editor.document()->textRange(0, -1); }
    // The pointers are borrowed from editor.events, so they may be used only while those events
    // stay in the list. The order is the order of posting.
    std::vector<const SciMacroRecordEvent*> recorded()
    {
        std::vector<const SciMacroRecordEvent*> found;
        for (const auto& event : editor.events)
            if (int(event->type()) == SciEventType::MacroRecord)
                found.push_back(static_cast<const SciMacroRecordEvent*>(event.data()));
        return found;
    }
    TestEditor editor;
};

// An editor whose key-command operation fails the way the caller chooses.
class FailingEditor : public TestEditor {
public:
    // Throws on each call, so a message routed to key commands shows how sendMessage deals with an
    // exception.
    QVariant keyCommand(int32_t, const QVariant&, const QVariant&) override
    {
        if (outOfMemory)
            throw std::bad_alloc();
        throw std::runtime_error("key command failed");
    }
    bool outOfMemory = false;
};

} // namespace

TEST_F(MessageFixture, NumbersWithoutAHandlerAnswerNothingAndChangeNothing)
{
    editor.setText("abc");
    // Besides gaps in the number ranges, the list holds zero, a negative number and the largest
    // int32_t, the values most likely to upset a table lookup.
    for (int32_t number : {0, -5, 1999, 2002, 2003, 2172, 2240, 2184, 2185, 2400, 3003, 20000, 20004, 30050,
                           30054, 30170, 2147483647}) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(send(number, QVariant(qlonglong(1)), QVariant(qlonglong(2))).isValid());
    }
    EXPECT_EQ(text(), "abc");
    EXPECT_TRUE(editor.events.empty());
    // An unknown number is no failure: the status stays 0, unlike after an exception.
    EXPECT_EQ(editor.status(), 0);
}

TEST_F(MessageFixture, RecordingPostsRecordableMessagesBeforeTheyRun)
{
    editor.setText("abc");
    // The bit has to be in the mask before anything is recorded; without it, recording runs but
    // posts no event.
    send(30004, QVariant(qulonglong(kMacroBit)));
    send(3001);
    send(3001); // twice leaves recording on
    EXPECT_TRUE(editor.isMacroRecording());
    const QVariant inserted = Editor::byteString(QByteArray("XY"));
    send(2170, inserted, QVariant(2));
    send(2329); // the new-line key command is recorded as the text it typed, not as itself
    send(2006);
    send(30106, QVariant(qlonglong(1)));
    // Five messages were sent while recording, but three events are expected: the insertion, the
    // new line in its 2170 form and 30106. The length query 2006 leaves no event.
    const auto events = recorded();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->message, 2170);
    EXPECT_EQ(bytes(events[0]->wParam), "XY");
    EXPECT_EQ(events[0]->lParam, QVariant(2));
    EXPECT_EQ(events[1]->message, 2170);
    EXPECT_EQ(bytes(events[1]->wParam).left(1), "\n");
    EXPECT_EQ(events[2]->message, 30106);
    EXPECT_EQ(text(), "abcXY\n");

    send(3002);
    send(3002); // stopping when stopped does nothing
    EXPECT_FALSE(editor.isMacroRecording());
    // The insertion itself still happens; the count staying at 3 shows that just the recording has
    // ended.
    send(2170, inserted, QVariant(2));
    EXPECT_EQ(recorded().size(), 3u);
}

TEST_F(MessageFixture, RecordingWithTheMacroBitClearPostsNothing)
{
    send(3001);
    send(2170, Editor::byteString(QByteArray("a")), QVariant(1));
    send(2004);
    EXPECT_TRUE(recorded().empty());
}

TEST_F(MessageFixture, MaskMessagesChangeTheEditorAndTheDocumentAlike)
{
    // Bit 42 lies above the low 32 bits, so a mask cut to 32 bits on its way to the editor or the
    // document would lose it.
    const uint64_t high = uint64_t(1) << 42;
    send(30004, QVariant(qulonglong(kMacroBit | high)));
    EXPECT_EQ(editor.notificationMask(), kMacroBit | high);
    EXPECT_EQ(editor.document()->notificationMask(), kMacroBit | high);
    // 30006 takes bits out of the mask: removing the macro bit leaves bit 42 set in both places.
    send(30006, QVariant(qulonglong(kMacroBit)));
    EXPECT_EQ(editor.notificationMask(), high);
    EXPECT_EQ(editor.document()->notificationMask(), high);
    EXPECT_FALSE(editor.document()->testNotificationBits(kMacroBit));
}

TEST(MessageFailure, AnExceptionBecomesTheStatusAndTheResultZero)
{
    FailingEditor editor;
    QVariant result = editor.sendMessage(2325, QVariant(), QVariant());
    EXPECT_EQ(result, QVariant(0));
    EXPECT_EQ(editor.status(), 1);
    // 2383 reads the status through a message and returns the 1 left by the runtime_error. It does
    // not go through keyCommand, so it answers normally even in this editor.
    EXPECT_EQ(editor.sendMessage(2383, QVariant(), QVariant()), QVariant(1));
    editor.outOfMemory = true;
    // std::bad_alloc gets its own status 2. It derives from std::exception just as runtime_error
    // does, so a handler has to tell it apart before treating it as a general failure.
    EXPECT_EQ(editor.sendMessage(20185, QVariant(), QVariant()), QVariant(0));
    EXPECT_EQ(editor.status(), 2);
}

TEST_F(MessageFixture, HandlesAreTypedAndPlainIntegersAreRefused)
{
    editor.setText("abc");
    const int bufferAddress = 0x1000;
    // Text as an address, a snapshot as an address, a document as an address.
    send(2170, QVariant(qulonglong(bufferAddress)), QVariant(3));
    send(2181, QVariant(qulonglong(bufferAddress)), QVariant(3));
    send(2078, QVariant(qulonglong(bufferAddress)));
    send(30162, QVariant(qulonglong(bufferAddress)));
    // The refused document handle answers 0 and the editor keeps its document, as the text check
    // below shows.
    EXPECT_EQ(send(2358, QVariant(qulonglong(bufferAddress))), QVariant(0));
    EXPECT_EQ(text(), "abc");

    // The document handle shares the document between editors.
    const QVariant handle = send(2357);
    EXPECT_EQ(Editor::documentOf(handle).get(), editor.document());
    TestEditor other;
    other.sendMessage(2358, handle, QVariant());
    EXPECT_EQ(other.document(), editor.document());
    // An invalid QVariant is accepted here, unlike an integer: the editor lets go of the shared
    // document and gets a new, empty one.
    other.sendMessage(2358, QVariant(), QVariant());
    EXPECT_NE(other.document(), editor.document());
    EXPECT_EQ(other.document()->length(), 0);
}

TEST_F(MessageFixture, TextParametersAreBoundedByTheirBytes)
{
    editor.setText("");
    // Ten bytes: "hello", a zero byte and "tail". The explicit length keeps the bytes after the
    // zero, so -1 (stop at the zero) can be told from a given length.
    const QVariant given = Editor::byteString(QByteArray("hello\0tail", 10));
    send(2170, given, QVariant(-1)); // up to the zero byte
    EXPECT_EQ(text(), "hello");
    // -2 is not the special -1, 11 is one more than the ten bytes given, and the last value does
    // not fit in 32 bits. Both the insertion and the replacement refuse them.
    for (qlonglong length : {-2LL, 11LL, qlonglong(1) << 40}) {
        send(2170, given, QVariant(length));
        send(2181, given, QVariant(length));
    }
    EXPECT_EQ(text(), "hello");
    send(2181, QVariant(QByteArray("new text")), QVariant(3));
    EXPECT_EQ(text(), "new");
    EXPECT_EQ(editor.selection().mainCaret().position(), 0);
    // Reading is more lenient than writing: a length beyond the text is cut to its 3 bytes, while
    // -1 gives an empty answer.
    EXPECT_EQ(bytes(send(2182, QVariant(qlonglong(1) << 40))), "new");
    EXPECT_EQ(bytes(send(2182, QVariant(-1))), "");
}

TEST_F(MessageFixture, TerminalWritesAreRefusedOutsideTerminalContent)
{
    QSharedPointer<TerminalSnapshot> snapshot(new TerminalSnapshot(0));
    snapshot->lineCount = 1;
    auto block = std::make_unique<SnapshotBlock>(0);
    block->lineCount = 1;
    block->text = "$ \n";
    snapshot->blocks.push_back(std::move(block));
    const struct {
        int32_t message;
        QVariant parameter;
    } cases[] = {
        {30150, QVariant()},
        {30157, QVariant()},
        {30161, QVariant(QByteArray("own text"))},
        {30162, QVariant::fromValue(snapshot)},
    };
    for (const auto& c : cases) {
        // Runs with the read-only flag off and on, because a refused write must neither change the
        // text nor leave the flag switched.
        for (bool readOnly : {false, true}) {
            editor.setText("line one\nline two\n");
            editor.document()->setReadOnly(readOnly);
            send(c.message, c.parameter);
            EXPECT_EQ(text(), "line one\nline two\n") << c.message;
            EXPECT_EQ(editor.document()->isReadOnly(), readOnly) << c.message;
            // Without this the next setText could meet a read-only document and the following case
            // would start from the wrong text.
            editor.document()->setReadOnly(false);
        }
    }
    // The same message writes in a terminal.
    send(30002, QVariant(int(Editor::TerminalContent)));
    send(30161, QVariant(QByteArray("own text")));
    EXPECT_EQ(text(), "line one\nline two\nown text");
}

TEST_F(MessageFixture, TerminalSnapshotArrivesAsASharedPointer)
{
    send(30002, QVariant(int(Editor::TerminalContent)));
    QSharedPointer<TerminalSnapshot> snapshot(new TerminalSnapshot(0));
    snapshot->lineCount = 1;
    auto block = std::make_unique<SnapshotBlock>(0);
    block->lineCount = 1;
    block->text = "$ \n";
    snapshot->blocks.push_back(std::move(block));
    // A null pointer of the right type must be ignored. It is sent first, while the document is
    // still empty, so a length of 0 proves that nothing was written.
    send(30162, QVariant::fromValue(QSharedPointer<TerminalSnapshot>()));
    EXPECT_EQ(editor.document()->length(), 0);
    send(30162, QVariant::fromValue(snapshot));
    EXPECT_NE(text().find("$"), std::string::npos);
}

} // namespace test_MessageDispatchTest
