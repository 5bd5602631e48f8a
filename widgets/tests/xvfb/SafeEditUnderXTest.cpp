// A password field on a real X server, where a selection becomes PRIMARY and
// a copy becomes CLIPBOARD for every other program: neither ever receives the
// secret, hidden or shown, whatever the person does with keys and the mouse.
// Read back with xclip as another program would. Run under X by
// SafeEditUnderXRun.

#include "testing/TestSupport.h"
#include "widgets/SafeEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace test_SafeEditUnderXTest {

QByteArray xclipOut(const char* selection)
{
    QProcess process;
    process.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                               QLatin1String(selection)});
    // xclip asks this program for the data: keep its event loop turning.
    TestSupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000);
    return process.readAllStandardOutput();
}

// Counts the key releases and mouse releases that reached the field, so that a
// step is checked once the field has handled it, never after a guessed time.
class InputCounter : public QObject {
public:
    int keys = 0;
    int clicks = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease)
            ++keys;
        else if (event->type() == QEvent::MouseButtonRelease)
            ++clicks;
        return false;
    }
};

class SafeEditUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::underX())
            GTEST_SKIP() << "needs an X display; SafeEditUnderXRun starts one";
        for (const char* tool : {"xdotool", "xclip"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is not installed (scripts/setup)";
        field_.reset(new SafeEdit(nullptr, Tovik::EchoRandom));
        field_->setGeometry(60, 60, 300, 30);
        field_->show();
        field_->activateWindow();
        field_->installEventFilter(&counter_);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return field_->hasFocus(); }));
    }

    // Keys go to the field; true once it has seen every release.
    bool keys(const QStringList& names)
    {
        const int before = counter_.keys;
        QStringList arguments{QStringLiteral("key")};
        arguments += names;
        return TestSupport::xdotool(arguments)
               && TestSupport::waitUntil([&] { return counter_.keys >= before + names.size(); });
    }

    QPoint textPoint(int x) const { return field_->mapToGlobal(QPoint(x, field_->height() / 2)); }

    bool click(int x, int repeat)
    {
        const int before = counter_.clicks;
        const QPoint at = textPoint(x);
        return TestSupport::xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())})
               && TestSupport::xdotool({"click", "--repeat", QString::number(repeat), "--delay", "50", "1"})
               && TestSupport::waitUntil([&] { return counter_.clicks >= before + repeat; });
    }

    bool drag(int from, int to)
    {
        const int before = counter_.clicks;
        const QPoint start = textPoint(from);
        const QPoint end = textPoint(to);
        return TestSupport::xdotool({"mousemove", "--sync", QString::number(start.x()), QString::number(start.y())})
               && TestSupport::xdotool({"mousedown", "1"})
               && TestSupport::xdotool({"mousemove", "--sync", QString::number(end.x()), QString::number(end.y())})
               && TestSupport::xdotool({"mouseup", "1"})
               && TestSupport::waitUntil([&] { return counter_.clicks > before; });
    }

    std::unique_ptr<SafeEdit> field_;
    InputCounter counter_;
};

TEST_F(SafeEditUnderX, TheSecretNeverReachesTheSelectionOrTheClipboard)
{
    const QString secret = QStringLiteral("hunter2 proxy");
    struct Step {
        const char* what;
        std::function<bool()> act;
    };
    const Step steps[] = {
        {"select all", [&] { return keys({"ctrl+a"}); }},
        {"shift+Home", [&] { return keys({"End", "shift+Home"}); }},
        {"copy keys", [&] { return keys({"ctrl+a", "ctrl+c", "ctrl+Insert"}); }},
        {"double-click", [&] { return click(20, 2); }},
        {"triple-click", [&] { return click(20, 3); }},
        {"drag", [&] { return drag(4, 200); }},
        {"double-click, copy", [&] { return click(20, 2) && keys({"ctrl+c", "ctrl+Insert"}); }},
        {"cut keys", [&] { return keys({"ctrl+a", "ctrl+x"}) && keys({"ctrl+a", "shift+Delete"}); }},
    };
    for (const bool shown : {false, true}) {
        if (field_->toggleButton()->isChecked() != shown)
            field_->toggleButton()->click();
        ASSERT_EQ(field_->echoMode(), shown ? QLineEdit::Normal : QLineEdit::Password);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.what) + (shown ? " (shown)" : " (hidden)"));
            field_->setText(secret);
            field_->setFocus();
            // What the person had selected and copied elsewhere stays theirs.
            QApplication::clipboard()->setText(QStringLiteral("kept primary"), QClipboard::Selection);
            QApplication::clipboard()->setText(QStringLiteral("kept clipboard"), QClipboard::Clipboard);
            ASSERT_EQ(xclipOut("primary"), QByteArray("kept primary"));
            ASSERT_TRUE(step.act());
            EXPECT_EQ(xclipOut("primary"), QByteArray("kept primary"));
            EXPECT_EQ(xclipOut("clipboard"), QByteArray("kept clipboard"));
        }
    }
}

TEST(SafeEditUnderXRun, SafeEditTestsPassOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the tests above ran here";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    TestSupport::expectPassUnderX("SafeEditUnderX.*", 1);
}

} // namespace test_SafeEditUnderXTest
