#include "app/MessagePrompt.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace test_MessagePromptTest {

TEST(MessagePrompt, AWarningBoxShowsItsTextAsPlainText)
{
    // Warnings carry paths and error texts: markup in them stays text.
    const QString text = "<img src=\"/tmp/fifo\"> could not be saved";
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer::singleShot(0, [&] {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        format = box->textFormat();
        shown = box->text();
        box->done(QMessageBox::Ok);
    });
    // Only against a hang when the box is somehow left open.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    rescue.start(30000);
    MessagePrompt::warning(nullptr, "Title", text);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, text);
}

// A notice needs no answer: the call returns while the box is still up, so
// that a start-up (or a headless run without anyone to press OK) goes on.
TEST(MessagePrompt, ANoticeShowsItsBoxWithoutWaiting)
{
    const QString text = "<b>kept</b> as user.config.damaged";
    MessagePrompt::notify(nullptr, "Title", text);
    QPointer<QMessageBox> box;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible() && found->text() == text)
            box = found;
    }
    ASSERT_FALSE(box.isNull());
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_FALSE(box->isModal());
    box->close();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return box.isNull(); }));
}

// A notice given while no window is up yet (sessions imported at the first
// start) goes over to the first window shown, rather than stay behind it.
TEST(MessagePrompt, ANoticeGivenBeforeAnyWindowGoesOnTopOfTheFirstOneShown)
{
    const QString text = QStringLiteral("not imported");
    MessagePrompt::notify(nullptr, "Import sessions", text);
    QPointer<QMessageBox> box;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->text() == text)
            box = found;
    }
    ASSERT_FALSE(box.isNull());
    QWidget window;
    window.resize(400, 300);
    window.show();
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isWindow());
    box->close();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return box.isNull(); }));
}

} // namespace test_MessagePromptTest
