/*
 * Opens real in-place editors over a list and checks what they commit, how wide they grow and when
 * they close. The fixture puts a sort proxy between the model and the view, so a row as shown and
 * a row of the source can differ. Tests open an editor with edit(), type into it, and read the
 * outcome from the delegate's commitText signal, as the delegate leaves the model unchanged. The
 * prompt handler and the base name probe are static, so a test that sets one puts null back before
 * it ends.
 */
#include "widgets/EditDelegate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>
#include <QValidator>
#include <QWheelEvent>

#include "app/AbstractKitWindow.h"
#include "app/MessagePrompt.h"
#include "testing/TestSupport.h"

namespace test_EditDelegateTest {

namespace {

// What one commitText signal carried, kept so that it can be checked after the event loop has run.
struct Commit {
    const QAbstractItemModel* model;
    QModelIndex index;
    QString text;
};

// A kit window holding a list with the delegate, as the panes have it.
struct EditFixture {
    // Members are destroyed in reverse order: the proxy and the model go first, then the window,
    // which deletes the view and with it the delegate.
    AbstractKitWindow window;
    QListView* view = new QListView(&window);
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    // A view does not take ownership of its delegate, so the view is made its parent here.
    EditDelegate* delegate = new EditDelegate(view);

    explicit EditFixture(const QStringList& texts)
    {
        // A main window lays out its central widget itself: a layout of our
        // own would be refused and never freed.
        window.setCentralWidget(view);
        for (const QString& text : texts)
            model.appendRow(new QStandardItem(text));
        proxy.setSourceModel(&model);
        view->setModel(&proxy);
        view->setItemDelegate(delegate);
        window.resize(200, 300);
        window.show();
        QCoreApplication::processEvents();
    }

    // Takes a row as shown, that is, a row of the proxy. The result is null when no editor opened,
    // so callers assert it before use.
    QLineEdit* edit(int row)
    {
        view->edit(proxy.index(row, 0));
        QCoreApplication::processEvents();
        return delegate->currentEditor();
    }
};

} // namespace

TEST(EditDelegate, EditorLivesInTheKitWindowAndCommitsTrimmedText)
{
    EditFixture f({"zeta", "alpha"});
    // Sorting puts "alpha", source row 1, at shown row 0, so edit(0) opens it and the commit must
    // name source row 1.
    f.proxy.sort(0);
    std::vector<Commit> commits;
    QObject::connect(f.delegate, &EditDelegate::commitText,
                     [&](const QAbstractItemModel* m, const QModelIndex& i, const QString& t) {
                         commits.push_back({m, i, t});
                     });

    QLineEdit* editor = f.edit(0);
    ASSERT_TRUE(editor);
    // The editor is a child of the window and not of the viewport, so the list's edges do not clip
    // it.
    EXPECT_EQ(editor->parentWidget(), &f.window);
    EXPECT_EQ(editor->text(), "alpha");
    editor->setText("  beta  ");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();

    ASSERT_EQ(commits.size(), 1u);
    // The signal names the source model and its index, although the view knows only the proxy.
    EXPECT_EQ(commits[0].model, &f.model);
    EXPECT_EQ(commits[0].index, f.model.index(1, 0));
    EXPECT_EQ(commits[0].text, "beta");
    // The model is the owner's to change.
    EXPECT_EQ(f.model.item(1)->text(), "alpha");

    editor = f.edit(0);
    ASSERT_TRUE(editor);
    // Blanks trim to an empty text, which is not committed, so the count stays at 1.
    editor->setText("   ");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits.size(), 1u);
}

TEST(EditDelegate, WidthIsCappedAndGrowsButNeverShrinks)
{
    {
        EditFixture wideFixture({QString(400, 'W')});
        QLineEdit* wide = wideFixture.edit(0);
        ASSERT_TRUE(wide);
        // The width for an empty text is what the editor needs besides its text, so the sum holds
        // under any style. With a fixed part of 10, the 400 letters, cut off at 800 pixels, would
        // give 811.
        const int fixedPart = EditDelegate::textWidth(wide, wide->fontMetrics(), QString());
        EXPECT_EQ(wide->width(), 800 + fixedPart + 1);
    }
    EditFixture f({"short"});
    QLineEdit* editor = f.edit(0);
    ASSERT_TRUE(editor);
    const int start = editor->width();
    QTest::keyClicks(editor, "longer and longer text");
    QCoreApplication::processEvents();
    EXPECT_GT(editor->width(), start);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCoreApplication::processEvents();
    // Emptying the editor must not take it below the width it opened with.
    EXPECT_GE(editor->width(), start);
}

TEST(EditDelegate, WheelOverTheViewClosesWithoutCommit)
{
    EditFixture f({"name"});
    int commits = 0;
    QObject::connect(f.delegate, &EditDelegate::commitText, [&] { ++commits; });
    int closed = 0;
    QObject::connect(f.delegate, &QAbstractItemDelegate::closeEditor, [&] { ++closed; });
    QLineEdit* editor = f.edit(0);
    ASSERT_TRUE(editor);
    // The text is changed first, so that a commit on closing would be noticed.
    editor->setText("changed");
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent to the viewport, where a scroll area gets its wheel events.
    QCoreApplication::sendEvent(f.view->viewport(), &wheel);
    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(commits, 0);
}

TEST(EditDelegate, LimitsAndRejectMessage)
{
    EditFixture f({"name"});
    QRegularExpressionValidator validator(QRegularExpression("[^/]*"));
    // These fields are set before the editor is opened, and the new editor is then checked for
    // them.
    f.delegate->maxLength = 255;
    f.delegate->validator = &validator;
    f.delegate->rejectMessage = "no slashes";
    QLineEdit* editor = f.edit(0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->maxLength(), 255);
    editor->selectAll();
    // The pattern makes any text with a slash invalid, so the line edit refuses the key and keeps
    // "name", even though all of it was selected.
    QTest::keyClick(editor, Qt::Key_Slash);
    EXPECT_EQ(editor->text(), "name");
    EXPECT_EQ(editor->validator(), &validator);
}

// Holds a name with "/" as not yet whole, so that it stays as typed.
class NoSlashes : public QValidator {
public:
    // A line edit lets an Intermediate text be typed but does not count it as acceptable input.
    // That is the state the next test needs, where a pattern such as the one above would stop the
    // key itself.
    State validate(QString& input, int&) const override
    {
        return input.contains(QLatin1Char('/')) ? Intermediate : Acceptable;
    }
};

TEST(EditDelegate, ATextTheValidatorHoldsUnfinishedIsRefusedWithItsMessage)
{
    EditFixture f({"name"});
    NoSlashes validator;
    f.delegate->validator = &validator;
    f.delegate->rejectMessage = "no slashes";
    QStringList told;
    // Answers in place of a real prompt, which would wait for a person, and records each message.
    MessagePrompt::setHandler([&told](const MessagePromptRequest& request) {
        told << request.text;
        return Tovik::OkButton;
    });
    int commits = 0;
    QObject::connect(f.delegate, &EditDelegate::commitText, [&commits] { ++commits; });
    auto* elsewhere = new QLineEdit(&f.window);
    elsewhere->show();
    QLineEdit* editor = f.edit(0);
    ASSERT_TRUE(editor);
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, "a/b");
    EXPECT_EQ(editor->text(), "a/b");
    // Given back as it stands, it is not taken either.
    f.delegate->setModelData(editor, &f.proxy, f.proxy.index(0, 0));
    EXPECT_EQ(commits, 0);
    // Losing the focus ends the edit: the message is shown once, nothing is committed and the
    // editor is gone. The message may come only from the event loop, hence the wait.
    elsewhere->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(TestSupport::waitUntil([&told] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QStringList{"no slashes"});
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(f.delegate->currentEditor(), nullptr);
    // The handler holds a reference to a local list, so it has to go before the test returns.
    MessagePrompt::setHandler(nullptr);
}

TEST(EditDelegate, BaseNameSelection)
{
    struct Case {
        const char* name;
        bool probed;
        const char* selected;
    };
    // With the probe's consent, the part before the first dot is selected: "archive" of
    // "archive.tar.gz". Nothing stands before the dot in ".profile", "README" has no dot, and for
    // "backup.old" the probe says no, so in these nothing is selected.
    const Case cases[] = {
        {"archive.tar.gz", true, "archive"},
        {".profile", true, ""},
        {"README", true, ""},
        {"backup.old", false, ""},
    };
    for (const Case& c : cases) {
        EditFixture f({QString::fromUtf8(c.name)});
        EditDelegate::setBaseNameProbe([&c](const QModelIndex& source) {
            return c.probed && source.model() != nullptr;
        });
        QLineEdit* editor = f.edit(0);
        ASSERT_TRUE(editor);
        // Clears any selection made on opening, so that what is found below comes from
        // setEditorData().
        editor->deselect();
        f.delegate->setEditorData(editor, f.proxy.index(0, 0));
        QCoreApplication::processEvents();
        EXPECT_EQ(editor->selectedText(), QString::fromUtf8(c.selected)) << c.name;
    }
    // The last probe refers to a case of the loop, so it must not stay set.
    EditDelegate::setBaseNameProbe(nullptr);
}

} // namespace test_EditDelegateTest
