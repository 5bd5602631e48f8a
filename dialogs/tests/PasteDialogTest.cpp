/*
 * Tests the dialog that shows text before it is pasted into the terminal: tab expansion, line
 * counting and the answer handed back. The text is normalised to plain line feeds on the way in,
 * and its final form reaches the caller once through a callback.
 */
#include "dialogs/PasteDialog.h"
#include "terminal/view/TerminalServices.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace test_PasteDialogTest {

TEST(PasteDialog, ExpandsTabsPerLineAtTheChosenWidth)
{
    // Tabs go to the next multiple of 4, counted from the start of each line. In "a\tb" the tab
    // stands at column 1 and becomes three spaces; in "abcd\te" it stands at column 4 and becomes
    // four.
    const struct {
        QString pasted;
        QString sent;
    } cases[] = {{"a\tb\nx", "a   b\nx"}, {"\tb\nx", "    b\nx"}, {"abcd\te\nx", "abcd    e\nx"},
                 {"abc\r\n\tz", "abc\n    z"}};
    for (const auto& c : cases) {
        PasteDialog dialog(c.pasted, nullptr);
        EXPECT_EQ(dialog.text(), QString(c.pasted).replace("\r\n", "\n")) << "unchanged unless asked";
        dialog.convertTabsBox()->setChecked(true);
        EXPECT_EQ(dialog.text(), c.sent) << c.pasted.toStdString();
    }
    PasteDialog dialog("x\ty\nz", nullptr);
    // A width above the limit is clamped to 16.
    dialog.tabWidthBox()->setValue(40);
    EXPECT_EQ(dialog.tabWidthBox()->value(), 16);
}

TEST(PasteDialog, KeepsLinesAndCountsThemHalfASecondLater)
{
    PasteDialog dialog(QString("a\nb\r\nc"), nullptr);
    EXPECT_EQ(dialog.editor()->toPlainText(), "a\nb\nc");
    EXPECT_TRUE(dialog.infoLabel()->text().isEmpty());
    // The carriage return is gone and each line feed counts as a character, so "a\nb\nc" makes 5.
    QTRY_COMPARE_WITH_TIMEOUT(dialog.infoLabel()->text(), QString("&Text: 3 lines, 5 characters"), 3000);
    // The count is one more than the number of line ends, so empty text is one line. The second
    // text has three ends, with "\r\n" counted once, which gives 4.
    EXPECT_EQ(countTextLines(""), 1);
    EXPECT_EQ(countTextLines("a\r\nb\rc\n"), 4);
}

TEST(PasteDialog, TheTerminalGetsOneResultAndTheTextInItsSafeForm)
{
    installPasteDialog();
    QWidget parent;
    // The expected result is 1 for OK, 2 for sending line by line and 0 for a rejected dialog.
    const struct {
        bool lineByLine;
        bool convert;
        int expected;
    } cases[] = {{false, true, 1}, {true, false, 2}, {true, true, 0}};
    for (const auto& c : cases) {
        QList<TerminalServices::PasteChoice> choices;
        TerminalServices::askPaste(&parent, "one\r\ntwo\r\n", true,
            [&](TerminalServices::PasteChoice choice) { choices.append(choice); });
        // askPaste returns while the dialog is still open, as a child of the given parent.
        auto* dialog = parent.findChild<PasteDialog*>();
        ASSERT_NE(dialog, nullptr);
        dialog->convertLineEndsBox()->setChecked(c.convert);
        if (c.expected == 2)
            dialog->sendLineByLineButton()->click();
        else if (c.expected == 1)
            dialog->buttons()->button(QDialogButtonBox::Ok)->click();
        else
            dialog->reject();
        ASSERT_EQ(choices.size(), 1) << "one answer per dialog";
        EXPECT_EQ(choices.first().result, c.expected);
        if (c.expected != 0) {
            EXPECT_EQ(choices.first().text, "one\ntwo\n");
            EXPECT_EQ(choices.first().convertLineEnds, c.convert);
            EXPECT_FALSE(choices.first().convertTabs) << "tabs are expanded by the dialog itself";
        }
        // Removes the closed dialog, or the next round's findChild could return it instead of the
        // new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // With false as the third argument the line-by-line button is hidden, even though the text has
    // two lines.
    TerminalServices::askPaste(&parent, "a\nb", false, [](TerminalServices::PasteChoice) {});
    auto* dialog = parent.findChild<PasteDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->sendLineByLineButton()->isHidden());
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The asker is shared by the whole program, so it is removed for the tests that follow.
    TerminalServices::setPasteAsker({});
}

} // namespace test_PasteDialogTest
