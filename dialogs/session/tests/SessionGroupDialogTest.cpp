/*
 * Checks the dialog that picks a session group, both on its own and through the sessionGroup hook
 * that installSessionDialogs puts into PaneServices. The hook opens the dialog as a child of the
 * pane and returns at once; the answer comes later through a callback, when the dialog is accepted
 * or rejected. The dialog only reports a path, and renaming the stored sessions is left to the
 * callback. All tests share a store with one session per group, in which ">" separates the
 * segments of a path.
 */
#include "dialogs/session/SessionDialogs.h"
#include "dialogs/session/SessionGroupDialog.h"
#include "panes/PaneServices.h"
#include "session/CTerminalConfig.h"
#include "session/SessionList.h"
#include "session/SuperSession.h"
#include "session/SessionConnector.h"
#include "session/SessionFields.h"
#include "testing/TestProfile.h"
#include "widgets/ComboBox.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>

namespace test_SessionGroupDialogTest {

class SessionGroupDialogTest : public testing::Test {
protected:
    SessionGroupDialogTest()
    {
        store->loadConfig();
        SessionConnector::setSessionStore(store.get());
        // The names are picked to trip up simple matching: mixed case for sorting, "srv-old" which
        // merely starts like "srv", a child whose own name starts with "srv", and the top level as
        // an empty path.
        for (const char* group : {"beta", "Alpha", "srv", "srv>srv-db", "srv-old", ""}) {
            Json::Value session(Json::objectValue);
            session["session.uuid"] = QStringLiteral("uuid-%1").arg(group).toStdString();
            session["session.group"] = group;
            store->appendSession(session);
        }
        installSessionDialogs();
    }
    ~SessionGroupDialogTest() override
    {
        // The hooks and the store pointer are global, so they are reset here, before the members
        // they could reach are destroyed.
        PaneServices::install(PaneServices::Services());
        SessionConnector::setSessionStore(nullptr);
    }

    // Returns the groups in store order, unsorted, so a rename can be checked session by session.
    QStringList groups() const
    {
        QStringList all;
        for (int i = 0; i < store->userSessions()->size(); ++i)
            all.append(store->userSessions()->text(i, "session.group"));
        return all;
    }

    // Members are destroyed in reverse order: the pane goes first with its child dialogs, then the
    // store, and the profile last.
    TestProfile profile;
    std::unique_ptr<CTerminalConfig> store = std::make_unique<CTerminalConfig>();
    QWidget pane;
};

TEST_F(SessionGroupDialogTest, OffersTheStoredGroupsSortedWithTheTopLevelFirst)
{
    // The dialog has no parent, so the test deletes it. The QPointer turns null if the dialog has
    // already gone, which makes the delete harmless.
    QPointer<SessionGroupDialog> dialog = new SessionGroupDialog(nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Session Group");
    EXPECT_TRUE(dialog->groupBox()->isEditable());
    QStringList items;
    for (int i = 0; i < dialog->groupBox()->count(); ++i)
        items.append(dialog->groupBox()->itemText(i));
    // "srv-old" comes before "srv>srv-db" because "-" sorts before ">".
    EXPECT_EQ(items, (QStringList{"", "Alpha", "beta", "srv", "srv-old", "srv>srv-db"}));
    dialog->setGroup("Parent>Child");
    EXPECT_EQ(dialog->group(), "Parent>Child");
    delete dialog.data();
}

TEST_F(SessionGroupDialogTest, RenamingThroughThePaneHookReplacesWholeSegmentsOnly)
{
    const auto& open = PaneServices::services().sessionGroup;
    ASSERT_TRUE(open);
    bool reported = false;
    QString chosen;
    // The callback captures locals by reference and runs during the click on OK below, while they
    // are still alive.
    open(&pane, "srv", [&](bool accepted, const QString& path) {
        reported = accepted;
        chosen = path;
        if (accepted)
            store->renameSessionGroup("srv", path);
    });
    auto* dialog = pane.findChild<SessionGroupDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->group(), "srv");
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->setGroup("new");
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(reported);
    EXPECT_EQ(chosen, "new");
    // Only the leading segment changes: "srv>srv-db" becomes "new>srv-db", and "srv-old" stays
    // because "srv" is not a whole segment of it.
    EXPECT_EQ(groups(), (QStringList{"beta", "Alpha", "new", "new>srv-db", "srv-old", ""}));
}

TEST_F(SessionGroupDialogTest, CancelReportsNothingChosen)
{
    bool called = false;
    // Starts as true, so that a false at the end must have come from the callback.
    bool accepted = true;
    PaneServices::services().sessionGroup(&pane, "beta", [&](bool ok, const QString&) {
        called = true;
        accepted = ok;
    });
    auto* dialog = pane.findChild<SessionGroupDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->setGroup("gamma");
    dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(called);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(groups().contains("beta"));
}

TEST_F(SessionGroupDialogTest, OkStaysDisabledForAGroupWithoutAName)
{
    bool called = false;
    PaneServices::services().sessionGroup(&pane, "srv", [&](bool, const QString&) { called = true; });
    auto* dialog = pane.findChild<SessionGroupDialog*>();
    ASSERT_NE(dialog, nullptr);
    QPushButton* ok = dialog->buttonBox()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isEnabled());
    // Each segment between the ">" signs needs a character other than a space. "a> >b" splits into
    // "a", " " and "b" and fails on the middle one, while a space inside a name is fine.
    const struct {
        const char* typed;
        bool valid;
    } cases[] = {{"", false},      {"   ", false},    {">srv", false}, {"new>", false},
                 {"a>>b", false},  {"a> >b", false},  {"new", true},   {"a>b>c", true},
                 {"two words", true}};
    QLineEdit* edit = dialog->groupBox()->lineEdit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(ok->isEnabled(), c.valid);
    }
    edit->clear();
    // Neither a direct accept() nor the Return key may get past an empty name: the dialog stays
    // open and the callback is not called until reject().
    dialog->accept();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(called);
    EXPECT_EQ(groups(), (QStringList{"beta", "Alpha", "srv", "srv>srv-db", "srv-old", ""}));
    dialog->reject();
    EXPECT_TRUE(called);
}

} // namespace test_SessionGroupDialogTest
