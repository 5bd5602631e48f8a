/*
 * Drives a whole session dialog as a user would and compares what the store holds afterwards. A
 * typical test opens the dialog on given settings, shows a protocol tab, types or clicks, then
 * calls accept() or reject() and reads the session back by its uuid. The dialog edits a working
 * copy, dialog.session, which replaces the stored session on accept(). Stored values and their
 * writers arrive on later event loop turns, so turn() belongs between an action and the checks
 * that depend on it. The last test needs no dialog and checks number clean-up alone.
 */
#include "SessionDialogFixture.h"

#include "dialogs/CategoryTree.h"
#include "dialogs/session/IntValidator.h"
#include "dialogs/session/SessionDialogs.h"
#include "panes/PaneServices.h"
#include "terminal/view/TerminalServices.h"
#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"
#include "session/SessionList.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTest>
#include <QUuid>

namespace test_SessionDialogFrameTest {

class SessionDialogFrame : public SessionDialogFixture {
protected:
    // The accessors go through dialog_, so they are valid only after open(), and what they return
    // dies when the next open() replaces the dialog.
    QPushButton* okButton() const { return dialog_->buttonBox->button(QDialogButtonBox::Ok); }
    CategoryPage* sessionPage(int protocol) const { return dialog_->pageFor(protocol, QStringLiteral("Session")); }
    // Finds the tab by the protocol number kept in its data, not by its position, so reordering
    // the tabs breaks no test. A protocol without a tab leaves the current one shown. The closing
    // turn() lets the new page fill before the caller looks at it.
    void showTab(int protocol)
    {
        for (int i = 0; i < dialog_->protocolTabs->count(); ++i) {
            if (dialog_->protocolTabs->tabData(i).toInt() == protocol)
                dialog_->protocolTabs->setCurrentIndex(i);
        }
        turn();
    }
};

// The tabs spell the protocols as people write them; the stored names stay.
TEST_F(SessionDialogFrame, TheProtocolTabsSpellTheProtocols)
{
    open();
    QStringList tabs;
    for (int i = 0; i < dialog_->protocolTabs->count(); ++i)
        tabs.append(dialog_->protocolTabs->tabText(i));
    EXPECT_EQ(tabs, (QStringList{"S&hell", "&SSH", "&Telnet", "T&CP", "S&erial"}));
    // The ampersands above are Qt's mnemonic marks. The name used for storing has none, and spells
    // "Tcp" where the tab reads "TCP".
    EXPECT_EQ(SessionDialog::protocolName(SessionDialog::Tcp), "Tcp");
}

TEST_F(SessionDialogFrame, NewSessionIsStoredWithWhatItShowed)
{
    // With no settings given the dialog works on a new session: the button says "Connect" rather
    // than "Save", and SSH is the protocol shown first.
    SessionDialog& dialog = open();
    EXPECT_EQ(okButton()->text(), "Connect");
    EXPECT_EQ(dialog.currentProtocol(), SessionDialog::SSH);
    auto* tree = dynamic_cast<CategoryTree*>(dialog.categoryStack->currentWidget());
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->currentName(), "Session");
    EXPECT_EQ(dialog.pageStack->currentWidget(), sessionPage(SessionDialog::SSH));
    // The host is still empty, and a session without a target cannot be confirmed.
    EXPECT_FALSE(okButton()->isEnabled());

    auto* host = field<LineEdit>(sessionPage(SessionDialog::SSH), "&Host:");
    ASSERT_TRUE(host);
    EXPECT_EQ(host->placeholderText(), "[user@]hostname");
    EXPECT_EQ(field<QSpinBox>(sessionPage(SessionDialog::SSH), "&Port:")->value(), 22);
    // The blanks around the name are typed on purpose: the stored target below must come out
    // trimmed.
    QTest::keyClicks(host, " user@example.org ");
    turn();
    EXPECT_TRUE(okButton()->isEnabled());

    dialog.accept();
    const QString uuid = dialog.sessionUuid();
    // A new session gets its uuid from the dialog. QUuid gives a null id for text it cannot parse,
    // so this checks the form, and the next check that the uuid is kept without braces.
    EXPECT_FALSE(QUuid(uuid).isNull());
    EXPECT_FALSE(uuid.startsWith('{'));
    const Json::Value session = stored(uuid);
    EXPECT_EQ(session["session.protocol"].asString(), "SSH");
    EXPECT_EQ(session["session.target"].asString(), "user@example.org");
    EXPECT_EQ(session["session.port"].asInt(), 22);
    // First choices are stored as shown: "VT100" differs from vt100 in case.
    EXPECT_EQ(session["session.term"].asString(), "xterm");
    EXPECT_EQ(session["session.system"].asString(), "linux");
    EXPECT_EQ(session["session.charset"].asString(), "UTF-8");
    // Target and port live under the shared "session." names whatever the protocol is, so no
    // member named after a protocol may reach the store.
    for (const char* key : {"ssh.target", "ssh.port", "telnet.port", "tcp.port", "shell.target"})
        EXPECT_FALSE(session.isMember(key)) << key;
}

TEST_F(SessionDialogFrame, EachProtocolKeepsItsOwnTargetAndPort)
{
    // The protocol is stored as "ssh" in small letters, and the dialog must still fill the SSH
    // page from it.
    loadStore(R"([{"session.uuid":"6f1c0d52-5a3e-4c55-9d7e-1b0a3f9c2e11","session.protocol":"ssh",
                   "session.target":"alpha","session.port":2222,"session.label":"a"}])");
    SessionDialog& dialog = open(stored("6f1c0d52-5a3e-4c55-9d7e-1b0a3f9c2e11"));
    EXPECT_EQ(okButton()->text(), "Save");
    EXPECT_EQ(field<LineEdit>(sessionPage(SessionDialog::SSH), "&Host:")->text(), "alpha");
    EXPECT_EQ(field<QSpinBox>(sessionPage(SessionDialog::SSH), "&Port:")->value(), 2222);

    showTab(SessionDialog::Telnet);
    // The stored target and port belong to SSH. Telnet starts with an empty host and its own port
    // 23, not with "alpha" and 2222, and so the button is disabled again.
    EXPECT_EQ(field<LineEdit>(sessionPage(SessionDialog::Telnet), "&Host:")->text(), "");
    EXPECT_EQ(field<QSpinBox>(sessionPage(SessionDialog::Telnet), "&Port:")->value(), 23);
    EXPECT_FALSE(okButton()->isEnabled());
    EXPECT_NE(sessionPage(SessionDialog::Telnet), sessionPage(SessionDialog::SSH));
    // The Session page is separate for each protocol, while Connection is one page shared by
    // Telnet and SSH. An edit made there under one protocol is therefore seen under the other. An
    // unknown category name gives null.
    EXPECT_EQ(dialog.pageFor(SessionDialog::Telnet, "Connection"), dialog.pageFor(SessionDialog::SSH, "Connection"));
    EXPECT_EQ(dialog.pageFor(SessionDialog::Telnet, "Nothing"), nullptr);

    showTab(SessionDialog::Tcp);
    QTest::keyClicks(field<LineEdit>(sessionPage(SessionDialog::Tcp), "&Host:"), "beta");
    turn();
    EXPECT_TRUE(okButton()->isEnabled());
    dialog.accept();
    // The protocol shown at accept() decides what is stored: "beta" replaces "alpha", and the port
    // is the one the Tcp page showed untouched, 42, instead of SSH's 2222.
    const Json::Value session = stored("6f1c0d52-5a3e-4c55-9d7e-1b0a3f9c2e11");
    EXPECT_EQ(session["session.protocol"].asString(), "Tcp");
    EXPECT_EQ(session["session.target"].asString(), "beta");
    EXPECT_EQ(session["session.port"].asInt(), 42);
    EXPECT_EQ(session["session.dataType"].asString(), "binary");
    EXPECT_EQ(store_->userSessions()->size(), 1) << "replaced, not appended";
}

TEST_F(SessionDialogFrame, CancelDiscardsEveryChangeIncludingClearedLogin)
{
    const char* sessions = R"([{"session.uuid":"0a4e7c3b-2f55-4d3a-8b8e-5c1f2d3e4a5b","session.protocol":"SSH",
        "session.target":"host","session.label":"old","session.autoLogin":"sealed"}])";
    // The copy in before is taken from the store ahead of the dialog, so that any later change to
    // the stored session shows up as a difference.
    loadStore(sessions);
    const Json::Value before = stored("0a4e7c3b-2f55-4d3a-8b8e-5c1f2d3e4a5b");
    SessionDialog& dialog = open(before);
    LineEdit* label = field<LineEdit>(sessionPage(SessionDialog::SSH), "&Label:");
    label->setText("new");
    CategoryPage* authentication = dialog.pageFor(SessionDialog::SSH, "Authentication");
    ASSERT_TRUE(authentication);
    // The button is found by its text. Should the text change, no click happens and the check of
    // session.autoLogin below fails.
    for (QPushButton* button : authentication->findChildren<QPushButton*>()) {
        if (button->text() == "&Clear")
            QTest::mouseClick(button, Qt::LeftButton);
    }
    turn();
    // Clearing the login acts at once, but on the dialog's working copy, which reject() then
    // drops.
    EXPECT_FALSE(dialog.session.isMember("session.autoLogin"));
    dialog.reject();
    EXPECT_EQ(stored("0a4e7c3b-2f55-4d3a-8b8e-5c1f2d3e4a5b"), before);
    // Called without JSON, loadStore() leaves the sessions file alone and reads it into a new
    // store. This compares the file, where the check before compared memory.
    loadStore();
    EXPECT_EQ(stored("0a4e7c3b-2f55-4d3a-8b8e-5c1f2d3e4a5b"), before) << "nothing written to the file";
}

namespace {

// The categories as "Name(Child,Child)", from the tree's own model.
QString categoryOutline(const QStandardItem* parent)
{
    QStringList names;
    for (int row = 0; row < parent->rowCount(); ++row) {
        // Works depth first: a category with children puts their outline in brackets after its own
        // name, so Window with the child Selection gives "Window(Selection)".
        const QStandardItem* item = parent->child(row);
        QString text = item->data(CategoryTree::NameRole).toString();
        if (item->rowCount() > 0)
            text += '(' + categoryOutline(item) + ')';
        names << text;
    }
    return names.join(',');
}

} // namespace

TEST_F(SessionDialogFrame, EachProtocolNestsItsPagesUnderItsOwnCategory)
{
    SessionDialog& dialog = open();
    // Ends in a comma because each protocol's own categories follow directly in the comparison
    // below.
    const QString common = "Session,Terminal(Keyboard,Logging),Window(Selection),";
    const struct {
        int protocol;
        const char* own;
    } cases[] = {
        {SessionDialog::SSH,
         "SSH(Connection,Proxy,Authentication,Ciphers,Key Exchange,MAC Hashes,Public Keys,X11,Tunnels),X/Y/Z Modem"},
        {SessionDialog::Telnet, "Telnet(Connection,Proxy),X/Y/Z Modem"},
        {SessionDialog::Tcp, "Tcp(Connection,Proxy),X/Y/Z Modem"},
        {SessionDialog::Serial, "Serial(Protocol),X/Y/Z Modem"},
        {SessionDialog::Shell, "Shell(Process)"},
    };
    for (const auto& c : cases) {
        showTab(c.protocol);
        auto* tree = dynamic_cast<CategoryTree*>(dialog.categoryStack->currentWidget());
        ASSERT_NE(tree, nullptr) << c.own;
        auto* model = qobject_cast<QStandardItemModel*>(tree->itemModel());
        ASSERT_NE(model, nullptr) << c.own;
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(categoryOutline(model->invisibleRootItem()).toStdString(), (common + c.own).toStdString());
    }
}

TEST_F(SessionDialogFrame, ShowingAProtocolAgainSelectsSessionAndEmptyPagesExist)
{
    SessionDialog& dialog = open();
    // Kept to compare with the tree shown after two tab changes: the same object must come back,
    // with its selection returned to Session.
    auto* tree = dynamic_cast<CategoryTree*>(dialog.categoryStack->currentWidget());
    dialog.selectCategory("Proxy");
    EXPECT_EQ(tree->currentName(), "Proxy");
    dialog.selectCategory("SSH");
    EXPECT_EQ(tree->currentName(), "SSH");
    ASSERT_TRUE(dynamic_cast<CategoryPage*>(dialog.pageStack->currentWidget()));
    // "SSH" only groups other categories, yet it needs a page of its own, though an empty one, for
    // the stack to show when it is selected.
    EXPECT_TRUE(dialog.pageStack->currentWidget()->children().isEmpty());
    showTab(SessionDialog::Telnet);
    showTab(SessionDialog::SSH);
    EXPECT_EQ(dialog.categoryStack->currentWidget(), tree);
    EXPECT_EQ(tree->currentName(), "Session");
    // Only SSH and Telnet were shown, so two trees exist: a tree is made when its protocol is
    // first shown.
    EXPECT_EQ(dialog.categoryTrees.size(), 2);
}

TEST_F(SessionDialogFrame, WrongTypedMembersNeverThrowAndUnknownOnesAreKept)
{
    // Nearly every member has a type its reader does not expect. JsonCpp throws when asInt() meets
    // "twenty" or asString() meets an object or array, so the pages have to check types before
    // they convert.
    loadStore(R"([{"session.uuid":"3b2f9a1c-7d4e-4f6a-9c8b-2a1d0e3f4b5c","session.protocol":["SSH"],
        "session.target":"h","session.port":"twenty","session.label":{"x":1},"session.group":7,
        "ssh.authPassword":[true],"session.keepAlive":"abc","session.proxy":{},"ssh.ciphers":5,
        "session.charset":null,"future.member":{"deep":[1,2]}}])");
    SessionDialog& dialog = open(stored("3b2f9a1c-7d4e-4f6a-9c8b-2a1d0e3f4b5c"));
    for (const char* name : {"Session", "Terminal", "Connection", "Proxy", "Authentication", "Ciphers",
                             "Key Exchange", "MAC Hashes", "Public Keys"})
        EXPECT_TRUE(dialog.pageFor(SessionDialog::SSH, QString::fromLatin1(name))) << name;
    // Shows further protocols so that their pages read the same odd members too.
    showTab(SessionDialog::Telnet);
    showTab(SessionDialog::Tcp);
    turn();
    dialog.accept();
    const Json::Value session = stored("3b2f9a1c-7d4e-4f6a-9c8b-2a1d0e3f4b5c");
    // Members the dialog does not know, and odd ones nobody edited, must come through with their
    // value and type unchanged.
    EXPECT_EQ(session["future.member"], parse(R"({"deep":[1,2]})"));
    EXPECT_EQ(session["ssh.authPassword"], parse("[true]")) << "left alone when not edited";
    EXPECT_EQ(session["session.keepAlive"].asString(), "abc");
}

TEST_F(SessionDialogFrame, SessionPaneOpensTheDialogOnTheStoredSessionAndCategory)
{
    loadStore(R"([{"session.uuid":"8d9e0f1a-2b3c-4d5e-8f6a-7b8c9d0e1f2a","session.protocol":"Telnet",
                   "session.target":"t","session.port":23}])");
    // Puts the real dialog behind PaneServices, so the call below takes the path a pane takes. The
    // dialog is a child of parent here, and the fixture's dialog_ stays empty.
    installSessionDialogs();
    QWidget parent;
    QList<bool> results;
    PaneServices::services().sessionSettings(&parent, "8d9e0f1a-2b3c-4d5e-8f6a-7b8c9d0e1f2a", "Proxy",
                                             [&results](bool accepted) { results << accepted; });
    turn();
    auto* dialog = parent.findChild<SessionDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->currentProtocol(), SessionDialog::Telnet);
    EXPECT_EQ(dialog->pageStack->currentWidget(), dialog->pageFor(SessionDialog::Telnet, "Proxy"));
    QPointer<SessionDialog> guard(dialog);
    // Changes the working copy directly, which is enough to show that accept() writes it to the
    // store.
    dialog->session["session.label"] = "renamed";
    dialog->accept();
    turn();
    EXPECT_EQ(results, QList<bool>{true});
    EXPECT_EQ(stored("8d9e0f1a-2b3c-4d5e-8f6a-7b8c9d0e1f2a")["session.label"].asString(), "renamed");
    // processEvents() does not deliver a deferred delete posted at this loop level, so it is sent
    // by hand. The guard turns null once the dialog is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard) << "the dialog goes when it closes";
    // The services are shared by the whole process, so they are emptied again for the tests that
    // follow.
    PaneServices::install(PaneServices::Services());
    TerminalServices::setSessionAsker({});
}

TEST(IntValidator, FixupClampsAndReplacesNonNumbers)
{
    // One case for each rule: text that is no number becomes 0, nine digits are cut to the upper
    // limit 99999999, a negative number rises to 0, and blanks around a valid number are dropped.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"abc", "0"}, {"123456789", "99999999"}, {"-5", "0"}, {" 9600 ", "9600"}};
    IntValidator validator;
    for (const auto& c : cases) {
        QString text = c.in;
        validator.fixup(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

} // namespace test_SessionDialogFrameTest
