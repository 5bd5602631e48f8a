/*
 * Checks the Proxy page and the list of jump servers behind it. The first part covers the proxy
 * type and the two jump server boxes. The middle part works on SessionChoiceModel directly: its
 * order, the list kept between models, its memory use and its search. The last part follows the
 * proxy password, which is shown in clear in the field's text but sealed with the master key in
 * the session, through typing, storing, clearing and revealing. The fixture's keyAvailable_
 * decides whether that key can be had, and its 48 byte key is the one used here to seal and open
 * passwords.
 */
#include "SessionDialogFixture.h"

#include "app/CGlobalConfig.h"
#include "app/MasterKey.h"
#include "app/MasterKeyStore.h"
#include "app/PasswordPrompt.h"
#include "dialogs/SessionChoiceModel.h"
#include "session/SecretCipher.h"
#include "testing/TestSupport.h"
#include "widgets/LineEdit.h"
#include "widgets/SafeEdit.h"

#include <QComboBox>
#include <QRadioButton>
#include <QToolButton>
#include <QSpinBox>
#include <QTest>

#include <algorithm>

namespace test_SessionDialogProxyTest {

// Two sessions qualify as jump servers: "web" with a group and "alpha" with its protocol in small
// letters. The Telnet session and the one without a label must be left out of the list.
const char* const kStoredSessions = R"([
    {"session.uuid":"11111111-1111-4111-8111-111111111111","session.protocol":"SSH","session.label":"web",
     "session.group":"Servers","session.icon":"session::a"},
    {"session.uuid":"22222222-2222-4222-8222-222222222222","session.protocol":"ssh","session.label":"alpha"},
    {"session.uuid":"33333333-3333-4333-8333-333333333333","session.protocol":"Telnet","session.label":"tel"},
    {"session.uuid":"44444444-4444-4444-8444-444444444444","session.protocol":"SSH","session.target":"nolabel"}
])";

class SessionDialogProxy : public SessionDialogFixture {
protected:
    CategoryPage* proxyPage() const { return dialog_->pageFor(SessionDialog::SSH, QStringLiteral("Proxy")); }
    QRadioButton* radio(const QString& text) const
    {
        for (QRadioButton* button : proxyPage()->findChildren<QRadioButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
    SafeEdit* passwordEdit() const { return proxyPage()->findChild<SafeEdit*>(); }
    // Builds a stored password as the dialog would: an object with this one member, encrypted
    // under the key the fixture hands to the store. With any other key the dialog could not read
    // it.
    QString sealed(const QString& password) const
    {
        Json::Value object(Json::objectValue);
        object["session.proxyPassword"] = password.toStdString();
        return SecretCipher::encryptJsonObject(object, QByteArray(48, 'k'));
    }
    // Text that does not decrypt gives a marker instead of a password, so a password stored in
    // clear fails the comparison.
    QString unsealed(const Json::Value& session) const
    {
        Json::Value object;
        if (!SecretCipher::decryptJsonObject(QString::fromStdString(session["session.proxyPassword"].asString()),
                                             QByteArray(48, 'k'), &object))
            return QStringLiteral("<not sealed>");
        return QString::fromStdString(object["session.proxyPassword"].asString());
    }
};

TEST_F(SessionDialogProxy, TypeIsNormalisedAndDrivesTheEditors)
{
    SessionDialog& dialog = open(parse(R"({"session.proxy":"socks5","session.proxyHost":"p","session.proxyPort":8})"));
    CategoryPage* page = proxyPage();
    turn();
    EXPECT_TRUE(radio("&No proxy")->isChecked()) << "other letter case is no known type";
    // The unknown type is not only shown as no proxy, it is also replaced in the working copy.
    EXPECT_EQ(dialog.session["session.proxy"].asString(), "None");
    auto* host = field<LineEdit>(page, "&Host:");
    EXPECT_FALSE(host->isEnabled());

    radio("&Socks v5 proxy")->click();
    EXPECT_EQ(dialog.session["session.proxy"].asString(), "Socks5");
    EXPECT_TRUE(host->isEnabled());
    radio("&Jump servers")->click();
    EXPECT_EQ(dialog.session["session.proxy"].asString(), "JumpServers");
    // Host and port stay in the session while the type changes, even for a type that does not use
    // them.
    EXPECT_EQ(dialog.session["session.proxyHost"].asString(), "p");
    EXPECT_EQ(dialog.session["session.proxyPort"].asInt(), 8);
}

TEST_F(SessionDialogProxy, JumpServersListLabelledSshSessionsAndDropVanishedOnes)
{
    loadStore(kStoredSessions);
    // A jump server is stored as its uuid, a comma and the text shown. The first uuid is in no
    // stored session, so its member is dropped when the page fills; the second is found.
    SessionDialog& dialog = open(parse(R"({"session.proxyJumpServer1":"99999999-9999-4999-8999-999999999999,gone",
                                           "session.proxyJumpServer2":"22222222-2222-4222-8222-222222222222,alpha"})"));
    CategoryPage* page = proxyPage();
    turn();
    auto* first = field<QComboBox>(page, "Jump Server &1:");
    auto* second = field<QComboBox>(page, "Jump Server &2:");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(dialog.session.isMember("session.proxyJumpServer1"));
    EXPECT_EQ(second->currentText(), "alpha");

    // The list is read when a box opens; every box keeps what it shows.
    first->showPopup();
    // Closing the popup leaves the choice alone. Opening it has already made the box read its
    // list.
    first->hidePopup();
    QStringList texts;
    for (int i = 0; i < first->count(); ++i)
        texts << first->itemText(i);
    // The empty first row means no jump server. The group is put before the label, as in "Servers
    // / web".
    EXPECT_EQ(texts, (QStringList{"", "Servers / web", "alpha"}));
    EXPECT_EQ(first->currentText(), "");
    EXPECT_EQ(second->currentText(), "alpha");
    EXPECT_EQ(second->currentData().toString(), "22222222-2222-4222-8222-222222222222");

    first->setCurrentIndex(1);
    // Emitted by hand because setCurrentIndex() does not report a choice by the user, and the
    // member is written on that report.
    Q_EMIT first->activated(1);
    EXPECT_EQ(dialog.session["session.proxyJumpServer1"].asString(),
              "11111111-1111-4111-8111-111111111111,Servers / web");
    first->setCurrentIndex(0);
    Q_EMIT first->activated(0);
    EXPECT_FALSE(dialog.session.isMember("session.proxyJumpServer1"));
}

// The list read for one box is kept for the boxes of later dialogs until
// the sessions change.
TEST_F(SessionDialogProxy, TheJumpServerListIsReadOnceUntilTheSessionsChange)
{
    CTerminalConfig& store = loadStore(kStoredSessions);
    // Makes a new model on each call, as the box of a later dialog would, so that a list
    // remembered between calls can only come from outside the model.
    const auto texts = [&store] {
        SessionChoiceModel model(&store, SessionChoiceModel::LabelledSshSession, nullptr);
        model.load();
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.index(row, 0).data().toString();
        return texts;
    };
    const QStringList first = texts();
    const QStringList second = texts();
    EXPECT_EQ(first, (QStringList{"", "Servers / web", "alpha"}));
    EXPECT_EQ(second, first);

    // Adding a session makes the kept list out of date. Without a new read "beta" would be missing
    // from the third result.
    Json::Value added(Json::objectValue);
    added["session.uuid"] = "55555555-5555-4555-8555-555555555555";
    added["session.protocol"] = "SSH";
    added["session.label"] = "beta";
    store.appendSession(added);
    const QStringList third = texts();
    EXPECT_EQ(third, (QStringList{"", "Servers / web", "alpha", "beta"}));
}

// The list of many sessions is their order, not their texts: a box reads the
// rows it shows from the stored text, and the box of a later dialog adds only
// its rows to the list kept. Texts kept for every row took half as much
// memory again as the sessions file.
TEST_F(SessionDialogProxy, TheJumpServerListOfManySessionsHoldsLittlePerSession)
{
    constexpr int count = 20000;
    QByteArray json = "[";
    // Groups run from Region0 to Region12, and the uuid ends in the session's number padded to
    // twelve digits, so a row's uuid tells which session it shows.
    for (int i = 0; i < count; ++i) {
        json += QStringLiteral(R"(%1{"session.group":"Region%2","session.label":"web-%3","session.port":22,)"
                               R"("session.protocol":"SSH","session.target":"admin@10.0.0.1",)"
                               R"("session.uuid":"00000000-0000-4000-8000-%4"})")
                    .arg(QLatin1String(i ? "," : ""))
                    .arg(i % 13)
                    .arg(i)
                    .arg(i, 12, 10, QLatin1Char('0'))
                    .toUtf8();
    }
    json += "]";
    CTerminalConfig& store = loadStore(json.constData());
    // Measured after the sessions are loaded, so the store's own memory is not counted.
    qint64 before = TestSupport::heapBytes();
    SessionChoiceModel first(&store, SessionChoiceModel::LabelledSshSession, nullptr);
    first.load();
    const qint64 firstPerSession = (TestSupport::heapBytes() - before) / count;
    // The first model stays alive during the second measurement. Freeing it would lower the heap
    // and hide what the second one takes.
    before = TestSupport::heapBytes();
    SessionChoiceModel second(&store, SessionChoiceModel::LabelledSshSession, nullptr);
    second.load();
    const qint64 secondPerSession = (TestSupport::heapBytes() - before) / count;

    // One row more than there are sessions, for the empty choice at the top.
    ASSERT_EQ(second.rowCount(), count + 1);
    // "Region0 / web-0", "Region0 / web-13", ...
    EXPECT_EQ(second.index(2, 0).data().toString(), QStringLiteral("Region0 / web-1001"));
    // Rows are in text order, not number order: after "web-0" comes "web-1001" (1001 is 77 times
    // 13, hence Region0), ahead of "web-104" and "web-13".
    EXPECT_EQ(second.index(2, 0).data(Qt::UserRole).toString(),
              QStringLiteral("00000000-0000-4000-8000-000000001001"));
    // Region9 sorts after Region12 as text, and 9993 leaves 9 when divided by 13, so this session
    // ends the list.
    EXPECT_EQ(second.index(count, 0).data().toString(), QStringLiteral("Region9 / web-9993"));
    // For 20000 sessions this allows 1,280,000 bytes for the list and the first box together, and
    // the next check 160,000 bytes for a further box.
    EXPECT_LE(firstPerSession, 64) << "bytes per session for the list and the first box";
    EXPECT_LE(secondPerSession, 8) << "bytes per session for the next box";
}

// The list read ahead, on a copy of the sessions: a session added after
// that is in the list a box then opens, and a long list read in parts keeps
// sessions of the same text in their stored order.
TEST_F(SessionDialogProxy, TheJumpServerListReadAheadFollowsTheSessions)
{
    const auto texts = [](CTerminalConfig& store) {
        SessionChoiceModel model(&store, SessionChoiceModel::LabelledSshSession, nullptr);
        model.load();
        QStringList rows;
        // Starts at 1 to leave out the empty choice. The uuid is joined to the text because rows
        // with equal texts could not be told apart otherwise.
        for (int row = 1; row < model.rowCount(); ++row)
            rows << model.index(row, 0).data().toString() + '=' + model.index(row, 0).data(Qt::UserRole).toString();
        return rows;
    };
    CTerminalConfig& small = loadStore(kStoredSessions);
    // The session is appended right after this call, so a result prepared from the older sessions
    // must not be used as it is.
    SessionChoiceModel::prepare(&small, SessionChoiceModel::LabelledSshSession);
    Json::Value added(Json::objectValue);
    added["session.uuid"] = "55555555-5555-4555-8555-555555555555";
    added["session.protocol"] = "SSH";
    added["session.label"] = "beta";
    small.appendSession(added);
    EXPECT_EQ(texts(small), (QStringList{"Servers / web=11111111-1111-4111-8111-111111111111",
                                         "alpha=22222222-2222-4222-8222-222222222222",
                                         "beta=55555555-5555-4555-8555-555555555555"}));

    // Labels in descending order of the sessions, each twice (SSH and ssh),
    // with a Telnet session between that is not offered.
    constexpr int count = 90000;
    QByteArray json = "[";
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        const QByteArray uuid = QByteArray::number(i).rightJustified(12, '0');
        // Three sessions in a row share a label: 0 to 2 get "s99999", 3 to 5 "s99998", and the
        // last three "s70000". All numbers have five digits, so text order and number order agree.
        const QByteArray label = "s" + QByteArray::number(99999 - i / 3);
        const char* protocol = i % 3 == 0 ? "SSH" : i % 3 == 1 ? "Telnet" : "ssh";
        json += QByteArray(i ? "," : "") + "{\"session.uuid\":\"" + uuid + "\",\"session.protocol\":\"" + protocol
                + "\",\"session.label\":\"" + label + "\"}";
        if (i % 3 != 1)
            expected << QString::fromLatin1(label + '=' + uuid);
    }
    json += "]";
    // Expected order is built without sorting. Sessions 0, 2, 3, 5 become 2, 0, 5, 3 by swapping
    // each pair, and reversing gives 3, 5, 0, 2: labels now ascend, while the two sessions of one
    // label are back in stored order.
    for (int i = 0; i + 1 < expected.size(); i += 2)
        expected.swapItemsAt(i, i + 1);
    std::reverse(expected.begin(), expected.end());
    CTerminalConfig& large = loadStore(json.constData());
    SessionChoiceModel::prepare(&large, SessionChoiceModel::LabelledSshSession);
    const QStringList rows = texts(large);
    // Must stop the test on a difference in length, since std::mismatch below reads as many
    // entries from expected as rows has.
    ASSERT_EQ(rows.size(), expected.size());
    const auto differs = std::mismatch(rows.begin(), rows.end(), expected.begin());
    // The rows are read through the iterators only when the check fails, which is when they point
    // at a real entry.
    EXPECT_TRUE(differs.first == rows.end()) << "row " << differs.first - rows.begin() << ": "
                                             << differs.first->toStdString() << " for "
                                             << differs.second->toStdString();
}

// Typing into a box finds the rows a look at every row's text finds: letters
// of either case, past the first few, outside ASCII and outside the Basic
// Multilingual Plane, from any row, wrapping or not, a pinned row included.
TEST_F(SessionDialogProxy, TypingInABoxFindsWhatEveryRowsTextHolds)
{
    // The bytes are UTF-8. A hex escape takes in every hex digit after it, so a label that goes on
    // with a letter from a to f would need its literal split there.
    const char* const labels[] = {"web", "Web-10", "WEB-100", "w\xC3\xA9", "\xC3\x89toile", "\xC3\xA9tage", "x",
                                  "xy", "\xF0\x9F\x98\x80 smile", "\xF0\x9F\x98\x80", "ab", "aB", "Ab"};
    QByteArray json = "[";
    for (size_t i = 0; i < std::size(labels); ++i) {
        json += QByteArray(i ? "," : "") + R"({"session.protocol":"SSH","session.uuid":"00000000-0000-4000-8000-)"
                + QByteArray::number(qulonglong(i + 1)).rightJustified(12, '0') + R"(","session.label":")" + labels[i]
                + "\"}";
    }
    json += "]";
    CTerminalConfig& store = loadStore(json.constData());
    SessionChoiceModel model(&store, SessionChoiceModel::LabelledSshSession, nullptr);
    // Pins the seventh label, "x", before the list is loaded. The count checked next shows that
    // the pinned session does not appear a second time.
    ASSERT_GT(model.pin(QStringLiteral("00000000-0000-4000-8000-000000000007")), 0);
    model.load();
    ASSERT_EQ(model.rowCount(), int(std::size(labels)) + 1);

    // Holds prefixes of one letter, prefixes in the other case, one longer than any matching label
    // ("web-1000"), and some that no row has, such as "q" and "xyz".
    const QStringList prefixes = {"w", "W", "we", "WEB-1", "web-10", "web-1000", QString::fromUtf8("w\xC3\x89"),
                                  QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("\xC3\x89TOILE"), "x", "xyz",
                                  QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x98\x80 S"),
                                  "a", "ab", "AB", "q"};
    // Starts at the empty row, in the middle and at the last row, where a search that does not
    // wrap has one row left to look at.
    const int starts[] = {0, 3, model.rowCount() - 1};
    // A count of 1 asks for the next hit, as typing does; -1 asks for all of them, which also
    // checks the order of the hits.
    const std::pair<int, Qt::MatchFlags> searches[] = {{1, Qt::MatchStartsWith | Qt::MatchWrap},
                                                       {1, Qt::MatchStartsWith},
                                                       {-1, Qt::MatchStartsWith | Qt::MatchWrap}};
    for (const QString& prefix : prefixes) {
        for (int start : starts) {
            for (const auto& [hits, flags] : searches) {
                const QModelIndex from = model.index(start, 0);
                // The qualified call runs Qt's general search, which reads the text of row after
                // row. The model's own match() must return the same indexes in the same order.
                EXPECT_EQ(model.match(from, Qt::DisplayRole, prefix, hits, flags),
                          model.QAbstractItemModel::match(from, Qt::DisplayRole, prefix, hits, flags))
                    << prefix.toStdString() << " from row " << start << ", hits " << hits;
            }
        }
    }
}

TEST_F(SessionDialogProxy, NewPasswordIsSealedOnceWhenStored)
{
    // A proxy type is given because the password field is disabled without one.
    SessionDialog& dialog = open(parse(R"({"session.target":"h","session.proxy":"Http"})"));
    SafeEdit* password = passwordEdit();
    ASSERT_TRUE(password);
    turn();
    ASSERT_TRUE(password->isEnabled());
    QTest::keyClicks(password, " secret ");
    EXPECT_EQ(keyRequests_, 0) << "no master password prompt while typing";
    // What is typed stays in the field until accept(), where it is sealed, so the working copy
    // never holds it in clear.
    EXPECT_FALSE(dialog.session.isMember("session.proxyPassword"));
    dialog.accept();
    EXPECT_EQ(keyRequests_, 1);
    // Sealing a new password may create a master password if none exists, so the request is made
    // with create set.
    EXPECT_TRUE(lastKeyRequestCreate_);
    const Json::Value session = stored(dialog.sessionUuid());
    // Blanks are part of a password and are kept, unlike those around a host name.
    EXPECT_EQ(unsealed(session), " secret ");
    // Searches the whole session as text, so a clear copy under any member name would be found.
    EXPECT_EQ(session.toStyledString().find("secret"), std::string::npos);
}

TEST_F(SessionDialogProxy, WithoutMasterKeyNothingIsStoredInClearAndTheOldPasswordStays)
{
    const QString old = sealed("old");
    Json::Value settings = parse(R"({"session.uuid":"55555555-5555-4555-8555-555555555555","session.target":"h","session.proxy":"Http"})");
    settings["session.proxyPassword"] = old.toStdString();
    // From here each request for the key is refused, both when the dialog loads the old password
    // and when it has to seal the new one.
    keyAvailable_ = false;
    SessionDialog& dialog = open(settings);
    SafeEdit* password = passwordEdit();
    turn();
    EXPECT_EQ(password->text(), "") << "the ciphertext never enters the field";
    QTest::keyClicks(password, "new");
    dialog.accept();
    const Json::Value session = stored("55555555-5555-4555-8555-555555555555");
    // If the new password cannot be sealed, the old ciphertext stays as it was and the user gets
    // one message saying so.
    EXPECT_EQ(session["session.proxyPassword"].asString(), old.toStdString());
    EXPECT_EQ(session.toStyledString().find("\"new\""), std::string::npos);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains("kept"));
}

TEST_F(SessionDialogProxy, LoadedPasswordIsShownAndNotResealed)
{
    const QString old = sealed("pw");
    Json::Value settings = parse(R"({"session.uuid":"66666666-6666-4666-8666-666666666666","session.target":"h"})");
    settings["session.proxyPassword"] = old.toStdString();
    SessionDialog& dialog = open(settings);
    SafeEdit* password = passwordEdit();
    turn();
    EXPECT_EQ(password->text(), "pw");
    EXPECT_FALSE(lastKeyRequestCreate_) << "loading never offers to create a master password";
    dialog.accept();
    // Compares the ciphertext itself: a password that was only shown must go back exactly as it
    // came, not sealed anew.
    EXPECT_EQ(stored("66666666-6666-4666-8666-666666666666")["session.proxyPassword"].asString(), old.toStdString());
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(SessionDialogProxy, ClearingAShownPasswordRemovesItButALockedOneStays)
{
    // The first round can open the stored password, the second cannot. The field ends up empty in
    // both, but only in the first did the user see what was being removed.
    for (bool unlocked : {true, false}) {
        Json::Value settings = parse(R"({"session.uuid":"77777777-7777-4777-8777-777777777777","session.target":"h","session.proxy":"Http"})");
        settings["session.proxyPassword"] = sealed("pw").toStdString();
        keyAvailable_ = unlocked;
        // The store of the first round still holds the key, so it is taken away before the second.
        // In the first round there is no store yet; open() makes it.
        if (store_)
            store_->setMasterKey(QByteArray());
        SessionDialog& dialog = open(settings);
        SafeEdit* password = passwordEdit();
        turn();
        // Typing and clearing again makes the field count as edited, which an empty locked field
        // alone would not be.
        QTest::keyClicks(password, "x");
        password->clear();
        dialog.accept();
        EXPECT_EQ(stored("77777777-7777-4777-8777-777777777777").isMember("session.proxyPassword"), !unlocked)
            << unlocked;
    }
}

// Whoever sits at the unlocked program may open the dialog: a stored password
// is shown only after the master password is given again; what the person
// typed in place of it is theirs to see.
TEST_F(SessionDialogProxy, ShowingAStoredPasswordTakesTheMasterPasswordAgain)
{
    // One answer for each expected prompt. A third prompt would take from an empty list, which
    // QList does not allow.
    QStringList answers{QStringLiteral("wrong"), QStringLiteral("right")};
    int asked = 0;
    PasswordPrompt::setHandler([&](const PasswordPromptRequest&) {
        ++asked;
        PasswordPromptAnswer answer;
        answer.accepted = true;
        answer.password = answers.takeFirst();
        return answer;
    });
    Json::Value settings = parse(R"({"session.uuid":"88888888-8888-4888-8888-888888888888","session.target":"h","session.proxy":"Http"})");
    settings["session.proxyPassword"] = sealed("pw").toStdString();
    open(settings);
    // Remembered to be put back at the end. The fixture's store can be installed only after
    // open(), which creates it.
    MasterKeyStore* const installed = MasterKeyStore::installed();
    MasterKeyStore::install(store_.get());
    SafeEdit* password = passwordEdit();
    turn();
    ASSERT_EQ(password->text(), "pw");
    // The master password "right" (the store's key is the fixture's own).
    const QByteArray salt = masterKeySaltFromNumber(7);
    CGlobalConfig* config = globalConfig();
    ASSERT_TRUE(config);
    config->setValue("application.fingerprint", salt);
    config->setValue("application.masterPassword", true);
    config->setValue("application.masterPasswordVerifier",
        SecretCipher::passwordVerifier(deriveMasterKey(QStringLiteral("right"), salt)));

    password->toggleButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password) << "a wrong master password shows nothing";
    // The button must spring back too, or it would claim that the password is visible.
    EXPECT_FALSE(password->toggleButton()->isChecked());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], "Wrong master password.");
    password->toggleButton()->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    // Hides the password again, so the next click is once more a request to show it. Hiding asks
    // for nothing.
    password->toggleButton()->click();

    // Clearing the field gives up the stored password, and what is typed now no longer needs the
    // master password to be seen.
    password->clear();
    QTest::keyClicks(password, "typed");
    password->toggleButton()->click();
    EXPECT_EQ(asked, 2) << "a password typed in place of the stored one shows at once";
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    // The fixture does not reset this handler, and it refers to local variables of this test.
    PasswordPrompt::setHandler({});
    // The fixture's store is deleted after the test, so the installed pointer must not go on
    // naming it.
    MasterKeyStore::install(installed);
}

} // namespace test_SessionDialogProxyTest
