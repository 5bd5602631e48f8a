/*
 * Checks how the Keyboard page turns stored key settings into checked radio buttons and clicks
 * back into members of the session. Buttons are addressed by their place in one list over three
 * groups, so the page's row order matters here. Showing the page must write nothing, and choosing
 * the default of a group removes its member instead of storing a value.
 */
#include "SessionDialogFixture.h"

#include <QAbstractButton>
#include <QRadioButton>

namespace test_SessionDialogKeyboardTest {

class SessionDialogKeyboardTest : public SessionDialogFixture {
protected:
    // The page's radio buttons in row order: Backspace (3), Delete (3), format (2).
    QList<QRadioButton*> keyboardOf(const char* settings)
    {
        // Each call replaces the fixture's dialog, so buttons from an earlier call are dangling
        // afterwards.
        SessionDialog& dialog = open(parse(settings));
        CategoryPage* page = dialog.pageFor(SessionDialog::Shell, QStringLiteral("Keyboard"));
        turn();
        return page->findChildren<QRadioButton*>();
    }
    static QStringList checked(const QList<QRadioButton*>& buttons)
    {
        QStringList texts;
        for (QRadioButton* button : buttons)
            if (button->isChecked())
                texts << button->text();
        return texts;
    }
};

TEST_F(SessionDialogKeyboardTest, ShowsStoredChoicesAndWritesOnlyWhatIsChosen)
{
    // The second case reads 127 as Delete, takes 9 as Automatic because no button stands for it,
    // and accepts the text "1" as the number 1. The third gives an object where a number belongs.
    const struct {
        const char* settings;
        QStringList shown;
    } cases[] = {
        {"{}", {"&Automatic", "&Automatic", "&XTerm format"}},
        {R"({"terminal.backspaceKey": 127, "terminal.deleteKey": 9, "terminal.formatOtherKeys": "1"})",
         {"&Delete", "&Automatic", "&Fixterm format"}},
        {R"({"terminal.backspaceKey": {"x": 1}, "terminal.deleteKey": 8})", {"&Automatic", "&Backspace", "&XTerm format"}},
    };
    for (const auto& c : cases) {
        const QList<QRadioButton*> buttons = keyboardOf(c.settings);
        ASSERT_EQ(buttons.size(), 8);
        EXPECT_EQ(checked(buttons), c.shown) << c.settings;
        const Json::Value given = parse(c.settings);
        // get() with a null default makes an absent member equal on both sides, so a member added
        // by the page would be noticed as well.
        for (const char* key : {"terminal.backspaceKey", "terminal.deleteKey", "terminal.formatOtherKeys"})
            EXPECT_EQ(dialog_->session.get(key, Json::Value()), given.get(key, Json::Value()))
                << key << ": showing the page writes nothing";
    }

    const QList<QRadioButton*> buttons = keyboardOf(R"({"terminal.deleteKey": 9})");
    // Places 0 to 2 are Backspace, 3 to 5 Delete, 6 and 7 the format. Place 1 is thus the second
    // Backspace choice, stored as 8.
    buttons[1]->click();
    EXPECT_EQ(dialog_->session["terminal.backspaceKey"].asInt(), 8);
    buttons[0]->click();
    EXPECT_FALSE(dialog_->session.isMember("terminal.backspaceKey"));
    EXPECT_EQ(dialog_->session["terminal.deleteKey"].asInt(), 9) << "an invalid value stays until chosen";
    buttons[7]->click();
    EXPECT_EQ(dialog_->session["terminal.formatOtherKeys"].asInt(), 1);
    buttons[6]->click();
    EXPECT_FALSE(dialog_->session.isMember("terminal.formatOtherKeys"));
}

} // namespace test_SessionDialogKeyboardTest
