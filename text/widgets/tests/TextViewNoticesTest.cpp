// What a view must tell the person in front of it: the document's notices
// (a dropped undo history, a file that can no longer be read) and a load that
// stopped because the text refused a chunk, each in the view's message bar.
#include "text/widgets/tests/TextViewFixture.h"

#include "testing/TestProfile.h"
#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/Editor.h"
#include "text/storage/UndoHistory.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/TextEdit.h"
#include "widgets/MessageBar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include <memory>

namespace test_TextViewNoticesTest {

namespace {

void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

// The text a bar shows, empty without a bar.
QString barText(const TextView& view, const QString& id)
{
    MessageBar* bar = view.messageBar(id);
    QString text;
    for (QLabel* label : bar ? bar->findChildren<QLabel*>() : QList<QLabel*>())
        text += label->text();
    return text;
}

TEST(TextViewNotices, TheDocumentsNoticesReachTheMessageBar)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    TextEdit view;
    view.insertData(0, "0123456789");
    std::shared_ptr<Document> document = Editor::documentOf(view.send(2357));
    document->undoHistory()->setActionTextLimit(4);
    view.setSelection(0, 10);
    view.send(2180); // clears the selection: ten deleted bytes, more than the history may keep
    settle();
    EXPECT_EQ(view.subData(0, view.length()), QByteArray());
    EXPECT_TRUE(barText(view, "UndoHistoryMessage").contains("too large for the undo history"))
        << barText(view, "UndoHistoryMessage").toStdString();

    // A read error comes from the document's storage, on any thread.
    view.edit()->editor()->postEvent(QSharedPointer<QEvent>(
        new SciDocumentNoticeEvent(SciEventType::ReadError, QStringLiteral("The file <b>vanished</b>."))));
    settle();
    EXPECT_TRUE(barText(view, "FileErrorMessage").contains("The file <b>vanished</b>."))
        << barText(view, "FileErrorMessage").toStdString();
}

// A plain view is read-only and collects no undo: a file still loads into it
// whole and unmodified. A chunk the text refuses fails the load where it
// shows, so that nobody saves half a file over the whole one.
TEST(TextViewNotices, ALoadFillsAReadOnlyViewAndARefusedChunkFailsVisibly)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    std::unique_ptr<TextView> view(recordingView());
    ASSERT_TRUE(view->isReadOnly());
    EXPECT_TRUE(view->insertLoadedChunk(0, 1, 1, "one\n", QByteArray()));
    EXPECT_TRUE(view->insertLoadedChunk(4, 1, 1, "two\n", QByteArray()));
    EXPECT_EQ(view->subDataBytes(0, view->length()), QByteArray("one\ntwo\n"));
    EXPECT_FALSE(view->isModified());
    EXPECT_EQ(view->messageBar("FileErrorMessage"), nullptr);

    // An edited view reset for a new load starts from a saved, empty text, and
    // the file loaded into it (without undo, as loads go) is not a change.
    TextEdit edited;
    edited.insertData(0, "typed");
    ASSERT_TRUE(edited.isModified());
    edited.resetDocument();
    edited.setUndoEnabled(false);
    EXPECT_TRUE(edited.insertLoadedChunk(0, 1, 1, "file\n", QByteArray()));
    edited.setUndoEnabled(true);
    EXPECT_EQ(edited.subData(0, edited.length()), QByteArray("file\n"));
    EXPECT_FALSE(edited.isModified());

    struct RefusingEdit : EditorWidget {
        using EditorWidget::EditorWidget;
        QVariant send(int message, const QVariant& wParam, const QVariant& lParam) override
        {
            return message == 30022 ? QVariant(false) : EditorWidget::send(message, wParam, lParam);
        }
    };
    TextView refusing(1, nullptr, [](QWidget* parent) { return new RefusingEdit(parent); });
    EXPECT_FALSE(refusing.insertLoadedChunk(4096, 1, 1, "chunk", QByteArray()));
    const QString shown = barText(refusing, "FileErrorMessage");
    EXPECT_TRUE(shown.contains("4096")) << shown.toStdString();
}

} // namespace

} // namespace test_TextViewNoticesTest
