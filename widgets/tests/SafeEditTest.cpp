/*
 * Checks a line edit that can hide its text, in each echo mode and through its show/hide button.
 * In the random mode the edit keeps a separate mask whose length differs from that of the text;
 * the tests follow the mask through growing, replacing and clearing, and compare rendered images
 * to see that the mask is what gets painted.
 */
#include "widgets/SafeEdit.h"

#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QToolButton>

namespace test_SafeEditTest {

TEST(SafeEditTest, EchoModesAndToggle)
{
    struct Case {
        Tovik::EchoMode mode;
        QLineEdit::EchoMode echo;
        bool toggle;
    } cases[] = {
        {Tovik::EchoNone, QLineEdit::Password, true},
        {Tovik::EchoAll, QLineEdit::Normal, false},
        {Tovik::EchoEdit, QLineEdit::PasswordEchoOnEdit, false},
        {Tovik::EchoRandom, QLineEdit::Password, true},
    };
    for (const Case& c : cases) {
        SafeEdit edit(nullptr, c.mode);
        // Lets events posted during construction run before the state is read.
        QApplication::processEvents();
        EXPECT_EQ(edit.echoMode(), c.echo) << c.mode;
        EXPECT_EQ(edit.toggleButton() != nullptr, c.toggle) << c.mode;
        // Without a button no room may be reserved at the side, so the width and the right margin
        // are both 0.
        if (!c.toggle) {
            EXPECT_EQ(edit.sideWidth(true), 0);
            EXPECT_EQ(edit.textMargins().right(), 0);
            continue;
        }
        EXPECT_GT(edit.sideWidth(true), 0);
        EXPECT_EQ(edit.toggleButton()->toolTip(), "Show Text");
        edit.toggleButton()->click();
        EXPECT_EQ(edit.echoMode(), QLineEdit::Normal);
        EXPECT_EQ(edit.toggleButton()->toolTip(), "Hide Text");
        edit.toggleButton()->click();
        EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
        EXPECT_EQ(edit.toggleButton()->toolTip(), "Show Text");
    }
}

// The mask may not give away the number of characters, yet must never be shorter than the text.
// After 40 single characters it is between 40 and 120 long.
TEST(SafeEditTest, RandomMaskHidesTheLength)
{
    SafeEdit edit(nullptr, Tovik::EchoRandom);
    QString text;
    int previousMask = 0;
    // Typing one character at a time grows the mask by one to three each time.
    for (int i = 0; i < 40; ++i) {
        text += QLatin1Char('x');
        edit.setText(text);
        const int grown = edit.mask().size() - previousMask;
        EXPECT_GE(grown, 1);
        EXPECT_LE(grown, 3);
        previousMask = edit.mask().size();
        EXPECT_GE(edit.mask().size(), text.size());
    }

    // Same length: unchanged.
    const QString before = edit.mask();
    // Other characters but the same count: the mask depends on the length, not on the content.
    edit.setText(QString(text.size(), QLatin1Char('y')));
    EXPECT_EQ(edit.mask(), before);

    // Toggling shows the real text and leaves the mask alone.
    edit.toggleButton()->click();
    EXPECT_EQ(edit.mask(), before);
    edit.toggleButton()->click();
    EXPECT_EQ(edit.mask(), before);

    // Removing almost everything at once still gives a mask no shorter than
    // the text, and never hangs on redraws.
    edit.setText("ab");
    EXPECT_GE(edit.mask().size(), 2);
    edit.setText("abcdefghijklmnopqrstuvwxyz");
    // One character fewer, 26 to 25: a small shrink, after the large one from 40 to 2 above.
    edit.setText("abcdefghijklmnopqrstuvwxy");
    EXPECT_GE(edit.mask().size(), 25);

    edit.clear();
    EXPECT_TRUE(edit.mask().isEmpty());
}

TEST(SafeEditTest, MaskIsPaintedInsteadOfText)
{
    SafeEdit edit(nullptr, Tovik::EchoRandom);
    edit.resize(200, 30);
    edit.setText("secret");
    const QImage masked = edit.grab().toImage();
    edit.toggleButton()->click();
    const QImage shown = edit.grab().toImage();
    EXPECT_NE(masked, shown);
    edit.toggleButton()->click();
    // Equal images show that hiding again brings back the same mask and does not draw a new one.
    EXPECT_EQ(edit.grab().toImage(), masked);
}

} // namespace test_SafeEditTest
