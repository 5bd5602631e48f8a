// Copies that leave a view: one that cannot be held whole is refused whole,
// so a cut then deletes nothing and the clipboard keeps what it had, and the
// view says why; a copy that happens by itself asks first when it is large.
// The copy limit is lowered here: no test can allocate gigabytes.
#include "text/widgets/tests/TextViewFixture.h"

#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "testing/TestProfile.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/TextEdit.h"
#include "widgets/MessageBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>

#include <vector>

namespace test_TextViewCopyTest {

namespace {

const QString kBefore = QStringLiteral("before");

struct CopyFixture {
    explicit CopyFixture(const QByteArray& text)
    {
        view.insertData(0, text);
        QApplication::clipboard()->setText(kBefore);
    }
    EditorPlatform* editor() const { return view.edit()->editor(); }
    QByteArray text() { return view.subData(0, view.length()); }
    bool saysCopyFailed() const { return view.messageBar("CopyMessage") != nullptr; }
    // Delivers the notices the editor posted.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    }
    void releaseLeftButton()
    {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.edit()->viewport(), &release);
        settle();
    }

    StandardLayoutInstalled layout;
    TestProfile profile;
    TextEdit view;
};

TEST(TextViewCopy, BeyondTheLimitNeitherCopyNorCutChangesAnythingAndTheViewSaysWhy)
{
    struct Case {
        const char* name;
        int64_t end;
        bool cut;
        QByteArray text;
        QString clipboard;
    };
    const Case cases[] = {
        {"copy within the limit", 8, false, "0123456789abcdef", "01234567"},
        {"cut within the limit", 8, true, "89abcdef", "01234567"},
        {"copy beyond it", 9, false, "0123456789abcdef", kBefore},
        {"cut beyond it", 9, true, "0123456789abcdef", kBefore},
    };
    for (const Case& c : cases) {
        CopyFixture f("0123456789abcdef");
        f.editor()->setCopyLimit(8);
        f.view.setSelection(0, c.end);
        if (c.cut)
            f.view.cut();
        else
            f.view.copy();
        CopyFixture::settle();
        EXPECT_EQ(f.text(), c.text) << c.name;
        EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard) << c.name;
        EXPECT_EQ(f.saysCopyFailed(), c.clipboard == kBefore) << c.name;
    }
}

// Without a selection clipboard the view copies a mouse selection to the
// clipboard when "text.autoCopySelection" asks for it: above a mebibyte only
// after a yes, and beyond what a copy can hold not at all, without asking.
TEST(TextViewCopy, ALargeCopyOnReleaseIsAskedAboutBeforeAnythingIsCopied)
{
    ASSERT_FALSE(QApplication::clipboard()->supportsSelection()) << "runs offscreen";
    constexpr int kLarge = 1048576 + 1;
    struct Case {
        const char* name;
        int selected;
        Tovik::StandardButton answer;
        bool asked;
        bool copied;
    };
    const Case cases[] = {
        {"small", 1048576, Tovik::NoButton, false, true},
        {"large, declined", kLarge, Tovik::NoButton, true, false},
        {"large, accepted", kLarge, Tovik::YesButton, true, true},
        {"beyond the limit", kLarge + 1, Tovik::YesButton, false, false},
    };
    for (const Case& c : cases) {
        CopyFixture f(QByteArray(kLarge + 1, 'x'));
        superApp()->setOption("text.autoCopySelection", true, false);
        f.editor()->setCopyLimit(kLarge);
        std::vector<QString> questions;
        MessagePrompt::setHandler([&](const MessagePromptRequest& request) {
            questions.push_back(request.text);
            return c.answer;
        });
        f.view.setSelection(0, c.selected);
        f.releaseLeftButton();
        MessagePrompt::setHandler(nullptr);
        EXPECT_EQ(questions.size(), c.asked ? 1u : 0u) << c.name;
        if (c.asked && !questions.empty())
            EXPECT_TRUE(questions.front().contains(QString::number(c.selected))) << c.name;
        const QString clipboard = QApplication::clipboard()->text();
        EXPECT_EQ(clipboard.size(), c.copied ? c.selected : kBefore.size()) << c.name;
        EXPECT_EQ(f.saysCopyFailed(), c.selected > kLarge) << c.name;
    }
}

} // namespace

} // namespace test_TextViewCopyTest
