/*
 * Checks the Logging page: the defaults a new session shows, which controls a log type enables,
 * how option flags are combined, and where browsing for a log file starts. Each test opens the
 * page on given JSON through loggingOf(), clicks buttons found by the value they stand for, and
 * reads the dialog's working copy. Nothing is accepted, so the store plays no part.
 */
#include "SessionDialogFixture.h"

#include "widgets/LineEdit.h"
#include "widgets/PathEdit.h"

#include <QButtonGroup>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>

namespace test_SessionDialogLoggingTest {

class SessionDialogLoggingTest : public SessionDialogFixture {
protected:
    CategoryPage* loggingOf(const char* settings)
    {
        SessionDialog& dialog = open(parse(settings));
        CategoryPage* page = dialog.pageFor(SessionDialog::SSH, QStringLiteral("Logging"));
        turn();
        return page;
    }
    // The id of a button in its group is the value it stores, so button(14) is the button that
    // writes 14.
    QAbstractButton* typeButton(int value) const { return dialog_->logTypeGroup->button(value); }
    QAbstractButton* optionButton(int value) const { return dialog_->logOptionGroup->button(value); }
    // Hides the fixture's stored(): this one reads the dialog's unsaved session, and -1 stands for
    // an absent member.
    int stored(const char* key) const { return dialog_->session.get(key, -1).asInt(); }
};

TEST_F(SessionDialogLoggingTest, ANewSessionShowsTheDefaultsAndStoresTheShownChoices)
{
    CategoryPage* page = loggingOf("{}");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(typeButton(0)->isChecked());
    EXPECT_TRUE(optionButton(1)->isChecked());
    // Type 0 logs nothing, so the options and the file name are shown but cannot be changed.
    EXPECT_FALSE(optionButton(1)->isEnabled());
    EXPECT_FALSE(optionButton(2)->isEnabled());
    EXPECT_FALSE(dialog_->logFileEdit->isEnabled());
    EXPECT_EQ(dialog_->logFileEdit->text(), "%n_%Y-%m-%d_%H-%M-%S.log");
    auto* size = page->findChild<QSpinBox*>();
    EXPECT_EQ(size->text(), "10000KB");
    // The lowest size means no limit and is shown as the infinity sign instead of "0KB".
    size->setValue(0);
    EXPECT_EQ(size->text(), QString(QChar(0x221E)));
    EXPECT_EQ(stored("session.logType"), 0);
    EXPECT_EQ(stored("session.logOption"), 1);

    typeButton(14)->click();
    EXPECT_EQ(stored("session.logType"), 14);
    EXPECT_TRUE(dialog_->logFileEdit->isEnabled());
    EXPECT_TRUE(optionButton(2)->isEnabled());
    typeButton(0)->click();
    EXPECT_EQ(stored("session.logType"), 0);
    EXPECT_FALSE(dialog_->logFileEdit->isEnabled());
}

TEST_F(SessionDialogLoggingTest, OptionButtonsKeepTheOtherFlagsAndOddTypesCheckNothing)
{
    // 6 is 4 + 2. Choosing option 1 swaps the 2 for a 1 and keeps the 4, which gives 5. Type 8 has
    // no button, so none is checked and the value stays.
    loggingOf(R"({"session.logOption": 6, "session.logType": 8})");
    EXPECT_TRUE(optionButton(2)->isChecked());
    EXPECT_EQ(dialog_->logTypeGroup->checkedButton(), nullptr);
    EXPECT_EQ(stored("session.logType"), 8);
    optionButton(1)->click();
    EXPECT_EQ(stored("session.logOption"), 5);

    loggingOf(R"({"session.logOption": "append", "session.logType": true})");
    EXPECT_TRUE(typeButton(0)->isChecked()) << "wrong-typed members read as absent";
    EXPECT_TRUE(optionButton(1)->isChecked());
}

TEST_F(SessionDialogLoggingTest, BrowsingStartsAtTheDefaultNameInTheDocumentsFolder)
{
    QString proposed;
    // Stands in for the file dialog: it notes the proposed start path and answers with a fixed
    // choice.
    PathEdit::setSaveFileHandler([&](QWidget*, const QString&, const QString& start, const QString&) {
        proposed = start;
        return QStringLiteral("/tmp/chosen.log");
    });
    loggingOf(R"({"session.logType": 2})");
    // With the field empty, browsing has to fall back to the default file name.
    dialog_->logFileEdit->clear();
    dialog_->browseLogFile();
    // Removed before the checks, as the handler refers to the local variable proposed.
    PathEdit::setSaveFileHandler({});
    EXPECT_EQ(QDir::cleanPath(proposed),
              QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                              + "/%n_%Y-%m-%d_%H-%M-%S.log"));
    EXPECT_EQ(dialog_->session["session.logFilePath"].asString(), "/tmp/chosen.log");
}

} // namespace test_SessionDialogLoggingTest
