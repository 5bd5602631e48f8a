/*
 * Drives the quick command dialog the way a user would and checks both what its widgets show and
 * what ends up in terminal/quickbar.config. Each test starts from an empty or prepared JSON
 * document, works the list, edits, buttons and group actions, then ends with accept or reject. The
 * tests tell three states apart: text still in the editors, the dialog's working document, and the
 * file, which accept writes. The group prompt, message handler, pane services and session store
 * are process-wide hooks, so whatever a test installs has to be taken out again before the next
 * one runs.
 */
#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "dialogs/QuickDialog.h"
#include "panes/PaneServices.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "testing/TestProfile.h"
#include "widgets/IconSelector.h"
#include "widgets/LineEdit.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QList>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <csignal>
#include <memory>

#include <sys/resource.h>

namespace test_QuickDialogTest {

namespace {

// The result of the parse is not checked, so text that is not JSON shows up only in the
// expectations made on the returned value.
Json::Value parsed(const char* text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

QString member(const Json::Value& command, const char* key)
{
    return QString::fromStdString(command[key].asString());
}

QStringList labels(QListWidget* list)
{
    QStringList out;
    for (int row = 0; row < list->count(); ++row)
        out << list->item(row)->text();
    return out;
}

class QuickDialogTest : public testing::Test {
protected:
    // The connector gets a raw pointer while the fixture keeps ownership, so the store has to
    // outlive every use through the connector.
    void SetUp() override
    {
        store = std::make_unique<CTerminalConfig>();
        SessionConnector::setSessionStore(store.get());
    }
    // The dialog goes first, while the session store is still set. Deleting is harmless for a test
    // that never calls open(), since the pointer is then null. The group prompt is cleared because
    // a test's lambda may hold references to locals that are gone by now.
    void TearDown() override
    {
        delete dialog;
        SessionConnector::setSessionStore(nullptr);
        QuickDialog::setGroupPrompt({});
    }
    // The document is written before the dialog is built, so that it is there to be loaded;
    // nullptr leaves the profile without one. The dialog has no parent and TearDown deletes only
    // the last one, so a test calls this once.
    QuickDialog* open(const char* document)
    {
        if (document)
            profile.writeUser("terminal/quickbar.config", document);
        dialog = new QuickDialog(nullptr);
        return dialog;
    }
    // Reads the file anew on each call, so it shows what is stored at that moment and not the
    // dialog's working copy.
    Json::Value saved() { return parsed(profile.readUser("terminal/quickbar.config").constData()); }

    TestProfile profile;
    std::unique_ptr<CTerminalConfig> store;
    QuickDialog* dialog = nullptr;
};

// Tests address these entries by index, so their order matters: a is 0, b is 1, c is 2 and d is 3.
// In the raw string \r stays a JSON escape and becomes a CR only on parsing. Entry c has a type
// the dialog doesn't know, an extra key and no icon, which makes any rewriting of it visible.
const char twoGroups[] = R"([
 {"quick.uuid":"a","quick.label":"ls","quick.group":"Quick","quick.type":"Send Text","quick.text":"ls\r","quick.icon":""},
 {"quick.uuid":"b","quick.label":"up","quick.group":"Ops","quick.type":"Send Text","quick.text":"rz\r","quick.icon":""},
 {"quick.uuid":"c","quick.label":"odd","quick.group":"Ops","quick.type":"Run Macro","quick.text":"secret","quick.x":"1"},
 {"quick.uuid":"d","quick.label":"df","quick.group":"ops","quick.type":"Send Text","quick.text":"df","quick.icon":""}
])";

} // namespace

TEST_F(QuickDialogTest, NoCommandsGiveAnUntitledOneThatOkStores)
{
    open(nullptr);
    EXPECT_EQ(dialog->currentGroup(), "Quick");
    EXPECT_EQ(labels(dialog->commandList()), QStringList{"Untitled"});
    EXPECT_EQ(dialog->labelEdit()->selectedText(), "Untitled");
    // The built-in group can be neither removed nor renamed; the same actions are enabled for a
    // group such as Ops.
    EXPECT_FALSE(dialog->removeGroupAction()->isEnabled());
    EXPECT_FALSE(dialog->renameGroupAction()->isEnabled());
    dialog->textEdit()->setPlainText("first\nsecond\n");
    dialog->accept();
    const Json::Value document = saved();
    ASSERT_EQ(document.size(), 1u);
    EXPECT_EQ(member(document[0], "quick.label"), "Untitled");
    EXPECT_EQ(member(document[0], "quick.group"), "Quick");
    EXPECT_EQ(member(document[0], "quick.text"), "first\rsecond\r") << "lines end with CR, the last one kept";
}

TEST_F(QuickDialogTest, UnknownCommandsShowAsUnknownAndStayAsTheyAre)
{
    open(twoGroups);
    QStringList groups;
    for (int i = 0; i < dialog->groupCombo()->count(); ++i)
        groups << dialog->groupCombo()->itemText(i);
    EXPECT_EQ(groups, (QStringList{"Quick", "Ops", "ops"})) << "names differing in case are two groups";

    dialog->setCurrentGroup("Ops");
    EXPECT_TRUE(dialog->removeGroupAction()->isEnabled());
    EXPECT_EQ(labels(dialog->commandList()), (QStringList{"up", "odd"}));
    // The stored CR is shown as a line feed in the editor, the reverse of the conversion made on
    // saving.
    EXPECT_EQ(dialog->textEdit()->toPlainText(), "rz\n");
    dialog->commandList()->setCurrentRow(1);
    EXPECT_EQ(dialog->labelEdit()->text(), "odd");
    EXPECT_EQ(dialog->typeCombo()->currentText(), "Unknown");
    EXPECT_EQ(dialog->textEdit()->toPlainText(), "secret");
    EXPECT_FALSE(dialog->textEdit()->isEnabled());
    // Going back to a known command must enable the text field again, or the state left by the
    // unknown one would stick.
    dialog->commandList()->setCurrentRow(0);
    EXPECT_EQ(dialog->labelEdit()->text(), "up");
    EXPECT_EQ(dialog->typeCombo()->currentText(), "Send Text");
    EXPECT_TRUE(dialog->textEdit()->isEnabled());
    dialog->accept();

    const Json::Value document = saved();
    ASSERT_EQ(document.size(), 4u);
    EXPECT_EQ(member(document[1], "quick.text"), "rz\r") << "an upload command keeps its CR";
    // The whole value is compared, so a lost quick.x or an added quick.icon would fail just as a
    // changed text would.
    EXPECT_EQ(document[2], parsed(twoGroups)[2]) << "the unknown command is stored unchanged";
}

TEST_F(QuickDialogTest, EditsReachTheDocumentWhenAnotherCommandIsShown)
{
    open(twoGroups);
    dialog->setCurrentGroup("Ops");
    dialog->labelEdit()->setFocus();
    // With everything selected the typed text replaces "up" instead of being added to it.
    dialog->labelEdit()->selectAll();
    QTest::keyClicks(dialog->labelEdit(), "upload");
    EXPECT_EQ(dialog->commandList()->item(0)->text(), "upload") << "the list follows the typing";
    EXPECT_EQ(member(dialog->document()[1], "quick.label"), "up") << "not yet stored";
    // The copy takes the stored label "up", and the pending "upload" is then written to the
    // original entry. That is why the new last row reads "up" while document()[1] already reads
    // "upload".
    dialog->duplicateButton()->click();
    EXPECT_EQ(labels(dialog->commandList()), (QStringList{"upload", "odd", "up"})) << "copied from the stored entry";
    EXPECT_EQ(member(dialog->document()[1], "quick.label"), "upload");

    // Selects the edited command again, so that both moves act on it and not on another row.
    dialog->commandList()->setCurrentRow(0);
    dialog->moveUpButton()->click();
    EXPECT_EQ(labels(dialog->commandList()), (QStringList{"upload", "odd", "up"})) << "the first row stays";
    dialog->moveDownButton()->click();
    EXPECT_EQ(labels(dialog->commandList()), (QStringList{"odd", "upload", "up"}));
    // A move reorders the document itself: b and c have changed places at indexes 1 and 2.
    EXPECT_EQ(member(dialog->document()[1], "quick.uuid"), "c");
    EXPECT_EQ(member(dialog->document()[2], "quick.uuid"), "b");
}

TEST_F(QuickDialogTest, GroupsAreAddedRenamedMergedAndRemoved)
{
    // One answer is used up per prompt, in this order: two additions, the renaming of New and the
    // renaming of Ops. takeFirst() needs a non-empty list, so another prompting step needs another
    // answer here.
    QStringList answers{"", "New", "Quick", "ops"};
    QuickDialog::setGroupPrompt([&](QWidget*, const QString&, const QString&) { return answers.takeFirst(); });
    open(twoGroups);
    dialog->addGroupAction()->trigger();
    EXPECT_EQ(dialog->groupCombo()->count(), 3) << "an empty answer changes nothing";
    dialog->addGroupAction()->trigger();
    EXPECT_EQ(dialog->currentGroup(), "New");
    EXPECT_EQ(labels(dialog->commandList()), QStringList{"Untitled"}) << "a group exists through its commands";
    dialog->renameGroupAction()->trigger();
    EXPECT_EQ(dialog->currentGroup(), "Quick") << "merged into the built-in group";
    EXPECT_EQ(labels(dialog->commandList()), (QStringList{"ls", "Untitled"}));

    dialog->setCurrentGroup("Ops");
    dialog->renameGroupAction()->trigger();
    EXPECT_EQ(dialog->currentGroup(), "ops");
    // Merged commands follow document order: b and c, which came from Ops, stand before d.
    EXPECT_EQ(labels(dialog->commandList()), (QStringList{"up", "odd", "df"}));
    dialog->removeGroupAction()->trigger();
    EXPECT_EQ(dialog->currentGroup(), "Quick");
    dialog->accept();
    // Four commands plus the one created with New, less the three removed with ops, leave "ls" and
    // "Untitled".
    EXPECT_EQ(saved().size(), 2u);
}

TEST_F(QuickDialogTest, OptionsAreWrittenAtOnceAndCancelDropsTheCommands)
{
    open(twoGroups);
    auto* order = dialog->findChildren<QCheckBox*>().last();
    // The box is found only by being the last one, so its text is checked before it is used; a box
    // added after it would stop the test here.
    ASSERT_EQ(order->text(), "Show commands in alphabetical &order");
    order->setChecked(true);
    // Removes a command from the working document only, so after the rejection the file still
    // holds four.
    dialog->removeButton()->click();
    dialog->reject();
    EXPECT_TRUE(globalConfig()->value("quickbar.showCommandsInOrder").toBool());
    EXPECT_EQ(saved().size(), 4u);
}

TEST_F(QuickDialogTest, AFailedSaveKeepsTheDialogOpenWithAWarning)
{
    QList<MessagePromptRequest> warnings;
    MessagePrompt::setHandler([&](const MessagePromptRequest& request) {
        warnings.append(request);
        return Tovik::OkButton;
    });
    open(twoGroups);
    // The dialog has to be visible first, or isVisible() below could not tell a dialog kept open
    // from one never shown.
    dialog->show();
    // 8000 characters are well past the 4096 bytes allowed below, so the document cannot be
    // written in full.
    const QString text(8000, 'y');
    dialog->textEdit()->setPlainText(text);

    // A disk that fills up: no file may grow past 4 KiB, the superuser's neither.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error the dialog can report.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit tight = before;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    tight.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &tight);
    dialog->accept();
    // The limit holds for the whole process, so it goes back before any expectation can leave the
    // test, and before the signal's old action returns.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].level, Tovik::WarningMessage);
    EXPECT_FALSE(warnings[0].text.isEmpty());
    EXPECT_EQ(saved().size(), 4u) << "the stored commands are as they were";

    // The edits are still there: with room again, OK stores them and closes.
    dialog->accept();
    // The handler refers to the local list of warnings and must not outlive it.
    MessagePrompt::setHandler({});
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(member(saved()[0], "quick.text"), text);
}

TEST_F(QuickDialogTest, TheQuickBarOpensItOnACommandAndLearnsTheGroup)
{
    installQuickDialog();
    profile.writeUser("terminal/quickbar.config", twoGroups);
    QWidget parent;
    QString reported;
    // The call returns with the dialog open as a child of the parent, and the answer comes through
    // the callback. The id "d" selects the command labelled "df" in group "ops".
    PaneServices::services().quickCommands(&parent, "d", QString(), [&](bool accepted, const QString& group) {
        reported = accepted ? group : QString("rejected");
    });
    auto* opened = parent.findChild<QuickDialog*>();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->labelEdit()->text(), "df");
    opened->accept();
    EXPECT_EQ(reported, "ops");
    PaneServices::install({});
}

// Shows the built-in group in another language.
class QuickGroupTranslator : public QTranslator {
public:
    // A translator with no file loaded counts as empty, so this says that there is something to
    // look up.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "QuickDialog") == 0 && qstrcmp(source, "Quick") == 0)
            return QStringLiteral("Schnell");
        // A null string means "no translation here", so other texts keep their source wording.
        return QString();
    }
};

TEST_F(QuickDialogTest, TheTranslatedBuiltInGroupIsStillFoundAndStoredByItsKey)
{
    QuickGroupTranslator translator;
    // The translator is installed only while the dialog is built, which is when the group's shown
    // name is taken.
    QCoreApplication::installTranslator(&translator);
    QuickDialog::setGroupPrompt([](QWidget*, const QString&, const QString&) { return QStringLiteral("Schnell"); });
    open(twoGroups);
    QCoreApplication::removeTranslator(&translator);
    QStringList groups;
    for (int i = 0; i < dialog->groupCombo()->count(); ++i)
        groups << dialog->groupCombo()->itemText(i);
    EXPECT_EQ(groups, (QStringList{"Schnell", "Ops", "ops"}));
    EXPECT_EQ(dialog->currentGroup(), "Quick");
    EXPECT_EQ(labels(dialog->commandList()), QStringList{"ls"});
    // Adds an "Untitled" command to the built-in group, which is current here; it is the fifth
    // entry in the stored list below.
    dialog->addButton()->click();

    // A group the user names like the translation is a group of its own.
    dialog->addGroupAction()->trigger();
    EXPECT_EQ(dialog->groupCombo()->count(), 4);
    EXPECT_EQ(dialog->currentGroup(), "Schnell");
    EXPECT_TRUE(dialog->removeGroupAction()->isEnabled());
    EXPECT_EQ(labels(dialog->commandList()), QStringList{"Untitled"});

    // Groups are selected by key, not by shown text: "Quick" leads to index 0, which reads
    // "Schnell", and not to the user's own group of that name.
    dialog->setCurrentGroup("Quick");
    EXPECT_EQ(dialog->groupCombo()->currentIndex(), 0);
    EXPECT_EQ(labels(dialog->commandList()), (QStringList{"ls", "Untitled"}));
    dialog->accept();
    QStringList stored;
    for (const Json::Value& command : saved())
        stored << member(command, "quick.group");
    // New commands go to the end of the document in the order they were added: first the one in
    // Quick, then the one that came with the group Schnell.
    EXPECT_EQ(stored, (QStringList{"Quick", "Ops", "Ops", "ops", "Quick", "Schnell"}));
}

} // namespace test_QuickDialogTest
