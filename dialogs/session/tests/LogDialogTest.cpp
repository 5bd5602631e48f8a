/*
 * Checks where the log dialog gets its values and where an accepted choice goes. The fixture ties
 * a terminal widget to a session in the store, while the session object handed to the dialog is
 * built separately, so writes to each can be told apart. Further tests take the session away,
 * browse for a file through a replaced chooser and open the dialog by way of the terminal's
 * services.
 */
#include "dialogs/session/LogDialog.h"
#include "dialogs/session/SessionDialogs.h"
#include "session/SessionFields.h"
#include "terminal/view/tests/TermViewFixture.h"
#include "widgets/PathEdit.h"

#include "app/ConfigDocument.h"
#include "session/ShellSession.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace test_LogDialogTest {

class LogDialogTest : public TermViewFixture {
protected:
    LogDialogTest()
    {
        uuid_ = addShellSession();
        widget_ = newWidget();
        // The uuid on the widget leads to the stored session even when the dialog gets no session
        // object.
        widget_->setSessionUuid(uuid_);
    }
    // The handler is static and outlives the test, while the one set below captures a local
    // variable by reference; it has to be removed.
    ~LogDialogTest() override { PathEdit::setSaveFileHandler({}); }

    // Builds a session object apart from the store, with the given values set on its
    // configuration, which it then owns.
    std::unique_ptr<SuperSession> sessionWith(const QVariantMap& values)
    {
        auto config = std::make_unique<ConfigDocument>();
        for (auto it = values.begin(); it != values.end(); ++it)
            config->setValue(it.key().toUtf8().constData(), it.value());
        return std::make_unique<ShellSession>(std::move(config));
    }
    // Looks the session up anew at each call and so reads its present state; the session must
    // still be in the store.
    QString stored(const char* key) const { return SessionFields::text(*store_->findSession(uuid_), key); }

    QString uuid_;
    TerminalWidget* widget_ = nullptr;
};

TEST_F(LogDialogTest, ShowsTheSessionsUserLogAndKeepsAnAcceptedChoiceOnSessionAndStore)
{
    // Both 6 and 14 contain the bit of value 2, so testing that bit instead of comparing the whole
    // number would wrongly show append and printable.
    auto session = sessionWith({{"session.userLogFilePath", "/tmp/x.log"}, {"session.userLogOption", 6},
                                {"session.userLogType", 14}});
    auto* dialog = new LogDialog(session.get(), widget_);
    EXPECT_EQ(dialog->windowTitle(), "Log Dialog");
    EXPECT_EQ(dialog->fileEdit()->text(), "/tmp/x.log");
    EXPECT_EQ(dialog->patternEdit()->text(), "[%Y-%m-%d %H:%M:%S] %v") << "the default session settings";
    EXPECT_TRUE(dialog->overwriteButton()->isChecked()) << "only an option of exactly 2 means append";
    EXPECT_TRUE(dialog->everythingButton()->isChecked());
    EXPECT_TRUE(dialog->fileEdit()->toolTip().startsWith("<table"));

    dialog->fileEdit()->clear();
    EXPECT_FALSE(dialog->buttonBox()->button(QDialogButtonBox::Ok)->isEnabled());
    dialog->fileEdit()->setText("/tmp/y.log");
    EXPECT_TRUE(dialog->buttonBox()->button(QDialogButtonBox::Ok)->isEnabled());
    dialog->appendButton()->setChecked(true);
    dialog->printableButton()->setChecked(true);
    dialog->accept();

    EXPECT_EQ(session->option("session.userLogFilePath").toString(), "/tmp/y.log");
    EXPECT_EQ(session->option("session.userLogOption").toInt(), 2);
    EXPECT_EQ(session->option("session.userLogType").toInt(), 2);
    EXPECT_EQ(stored("session.userLogFilePath"), "/tmp/y.log");
    EXPECT_EQ(stored("session.userLogPattern"), "[%Y-%m-%d %H:%M:%S] %v");
    EXPECT_EQ(stored("session.userLogOption"), "2");
    EXPECT_EQ(stored("session.userLogType"), "2");
}

TEST_F(LogDialogTest, AGoneSessionShowsTheFixedDefaultsAndStillWritesTheStoredSession)
{
    auto session = sessionWith({{"session.userLogFilePath", "/tmp/x.log"}});
    auto* dialog = new LogDialog(session.get(), widget_);
    // The session ends while its dialog is open. The dialog must not touch it any more, but can
    // still reach the store through the widget.
    session.reset();
    dialog->patternEdit()->setText("%v");
    dialog->accept();
    EXPECT_EQ(stored("session.userLogPattern"), "%v");

    // Without a session the fixed defaults appear, not the "/tmp/x.log" and "%v" that the store
    // holds by now.
    auto* fresh = new LogDialog(nullptr, widget_);
    EXPECT_EQ(fresh->fileEdit()->text(), "%n_%Y-%m-%d_%H-%M-%S.log");
    EXPECT_TRUE(fresh->printableButton()->isChecked());
    EXPECT_TRUE(fresh->overwriteButton()->isChecked());
    fresh->fileEdit()->clear();
    // Called directly because OK is disabled for an empty file; the path from the first dialog has
    // to survive.
    fresh->accept();
    EXPECT_EQ(stored("session.userLogFilePath"), "/tmp/x.log") << "an empty file stores nothing";
}

TEST_F(LogDialogTest, BrowsingProposesTheDefaultNameInTheLogsFolderOrInATypedFolder)
{
    QString proposed;
    // Takes the place of the file chooser and notes the path it would have started with.
    PathEdit::setSaveFileHandler([&](QWidget*, const QString&, const QString& start, const QString&) {
        proposed = start;
        return QString();
    });
    QTemporaryDir folder;
    // An empty field gives the default name in the logs folder, and of a path in a missing folder
    // the file name alone is used. An existing folder gets the default name added, and a file in
    // one is proposed as typed.
    const struct {
        QString typed;
        QString expected;
    } cases[] = {
        {"", store_->userFilePath("/logs/") + "%n_%Y-%m-%d_%H-%M-%S.log"},
        {"/no/such/folder/a.log", store_->userFilePath("/logs/") + "a.log"},
        {folder.path(), folder.path() + "/%n_%Y-%m-%d_%H-%M-%S.log"},
        {folder.path() + "/b.log", folder.path() + "/b.log"},
    };
    auto* dialog = new LogDialog(nullptr, widget_);
    for (const auto& c : cases) {
        dialog->fileEdit()->setText(c.typed);
        emit dialog->fileEdit()->browseButtonClicked();
        // Both sides are cleaned, so a doubled slash from joining the parts makes no difference.
        EXPECT_EQ(QDir::cleanPath(proposed), QDir::cleanPath(c.expected)) << c.typed.toStdString();
    }
    delete dialog;
}

TEST_F(LogDialogTest, TheTerminalsLogAskerOpensItAndReportsTheChoice)
{
    // Has to come before askLogSettings(), which opens its dialog through what is installed here.
    installSessionDialogs();
    auto session = sessionWith({});
    TerminalServices::LogChoice got;
    int calls = 0;
    // The call returns while the dialog is still open and the answer comes through the callback,
    // which is counted so that a second report would show.
    TerminalServices::askLogSettings(widget_, session.get(), [&](TerminalServices::LogChoice choice) {
        got = choice;
        ++calls;
    });
    auto* dialog = widget_->findChild<LogDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->everythingButton()->setChecked(true);
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(got.accepted);
    // The session has no log settings, so the path is the default one; the rest follows the
    // buttons, with overwrite left as it was.
    EXPECT_EQ(got.path, "%n_%Y-%m-%d_%H-%M-%S.log");
    EXPECT_FALSE(got.printable);
    EXPECT_TRUE(got.overwrite);
}

} // namespace test_LogDialogTest
