/*
 * Drives an address bar and the line edit inside it, checking how an address is cut into crumbs,
 * how the crumbs share a given width, and which signals clicks and typing send. The fixture makes
 * a shown bar for each test, and the tests feed it text, a separator pattern and an address kind,
 * then read the edit's button list. That list is ordered from the left: the chevron at index 0,
 * then text crumbs with arrows between them. Layout and click reports arrive through the event
 * loop, so a test spins the loop or calls relayout() before it reads widths, positions or signal
 * counts.
 */
#include "filer/AddressBar.h"
#include "filer/BreadButton.h"
#include "filer/BreadEdit.h"
#include "testing/TestSupport.h"
#include "widgets/SideButton.h"

#include <gtest/gtest.h>

#include <utility>
#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace test_BreadEditTest {

// One button of the bar in a form that is easy to compare. The end is the count of address
// characters up to and including the separators after the segment: in "C:\Users\me" the crumb C
// ends at 3, Users at 9 and me at 11. An arrow carries the end of the crumb before it, and the
// chevron has 0.
struct Crumb {
    const char* type;
    QString text;
    int end;
};

QList<Crumb> crumbsOf(BreadEdit* edit)
{
    // The type pointer refers to a string literal, which lives as long as the program, so the
    // crumbs stay valid after the buttons they were read from are gone. A type that is neither
    // chevron nor text is counted as an arrow.
    QList<Crumb> crumbs;
    for (BreadButton* button : edit->buttons()) {
        static QByteArray keep[3] = {"ChevronButton", "TextButton", "ArrowButton"};
        const QByteArray type = button->property("type").toString().toLatin1();
        const char* name = type == keep[0] ? "chevron" : type == keep[1] ? "text" : "arrow";
        crumbs.append({name, button->segmentText(), button->segmentEnd()});
    }
    return crumbs;
}

// Joins the crumbs into one line such as "chevron:«:0 text:home:6", so that a failed comparison
// prints the whole bar rather than one differing field.
QString describe(const QList<Crumb>& crumbs)
{
    QStringList parts;
    for (const Crumb& crumb : crumbs)
        parts.append(QStringLiteral("%1:%2:%3").arg(QLatin1String(crumb.type), crumb.text).arg(crumb.end));
    return parts.join(QLatin1Char(' '));
}

// A bar in a window wide enough that nothing is shortened.
class BreadEditTest : public testing::Test {
protected:
    // The bar has to be shown and the loop run once before a test reads it, since widths and
    // positions come from a layout that needs a visible widget.
    void SetUp() override
    {
        bar = new AddressBar;
        bar->resize(900, 30);
        bar->show();
        TestSupport::spin(20);
    }
    void TearDown() override { delete bar; }

    BreadEdit* edit() const { return bar->edit(); }
    // The kind goes in before the address, so the split of the new text already follows it. The
    // short spin lets the posted layout work run before the caller looks at the buttons.
    void show(const QString& text, const QString& pattern, BreadEdit::AddressKind kind)
    {
        edit()->setAddressKind(kind);
        bar->setAddress(text, QRegularExpression(pattern));
        TestSupport::spin(20);
    }

    AddressBar* bar = nullptr;
};

TEST_F(BreadEditTest, SplitsAddressesIntoCrumbs)
{
    const QString session = QStringLiteral("(://|\\?|/|%1)+").arg(QRegularExpression::escape(QStringLiteral(">")));
    struct Case {
        QString text;
        QString pattern;
        BreadEdit::AddressKind kind;
        QString crumbs;
    } cases[] = {
        {"C:\\Users\\me", "[:/\\\\]+", BreadEdit::UrlAddress,
         "chevron:\u00ab:0 text:C:3 arrow:\u25b8:3 text:Users:9 arrow:\u25b8:9 text:me:11"},
        {"C:\\Users\\", "[:/\\\\]+", BreadEdit::UrlAddress, "chevron:\u00ab:0 text:C:3 arrow:\u25b8:3 text:Users:9"},
        {"/home/user", "/+", BreadEdit::UrlAddress, "chevron:\u00ab:0 text:home:6 arrow:\u25b8:6 text:user:10"},
        // The root of a local path keeps a crumb of its own.
        {"/home/user", "/+", BreadEdit::LocalPathAddress,
         "chevron:\u00ab:0 text:/:1 arrow:\u25b8:1 text:home:6 arrow:\u25b8:6 text:user:10"},
        {"/", "/+", BreadEdit::LocalPathAddress, "chevron:\u00ab:0 text:/:1"},
        {"ssh://a>b/label", session, BreadEdit::UrlAddress,
         "chevron:\u00ab:0 text:ssh:6 arrow:\u25b8:6 text:a:8 arrow:\u25b8:8 text:b:10 arrow:\u25b8:10 text:label:15"},
        {"", "/+", BreadEdit::LocalPathAddress, "chevron:\u00ab:0"},
    };
    for (const Case& c : cases) {
        show(c.text, c.pattern, c.kind);
        EXPECT_EQ(describe(crumbsOf(edit())), c.crumbs) << c.text.toStdString();
    }
}

TEST_F(BreadEditTest, LocalPathsSplitAtSlashOnly)
{
    // The colon and the backslash are ordinary characters of a file name here: "a:b\c" is one
    // segment of five characters that starts at 5, and with its closing slash it ends at 11. The
    // trailing slash adds no empty crumb and no arrow.
    bar->setLocalPath(QStringLiteral("/srv/a:b\\c/"));
    edit()->relayout();
    EXPECT_EQ(describe(crumbsOf(edit())),
              QStringLiteral("chevron:\u00ab:0 text:/:1 arrow:\u25b8:1 text:srv:5 arrow:\u25b8:5 text:a:b\\c:11"));
}

// A crumb shows what would hide what its segment holds; the address keeps it.
TEST_F(BreadEditTest, CrumbsNameControlsAndBlanksAtTheirEnds)
{
    // Neither address ends in a separator, so the last button is the text crumb under test. The
    // first holds U+202E, which turns the direction of the text after it and would make the name
    // read differently; the second has a blank at each end that nobody would see. Only the
    // button's text is changed: the segment and the edit's text must keep the real characters, or
    // the address would lead elsewhere.
    struct Case {
        QString text;
        QString pattern;
        BreadEdit::AddressKind kind;
        QString segment;
        QString shown;
    } cases[] = {
        {QStringLiteral("ssh://test/\u202e" "evil.txt.exe"), QStringLiteral("(://|/)+"), BreadEdit::UrlAddress,
         QStringLiteral("\u202e" "evil.txt.exe"), QStringLiteral("<RLO>evil.txt.exe")},
        {QStringLiteral("/srv/ .. "), QStringLiteral("/+"), BreadEdit::LocalPathAddress, QStringLiteral(" .. "),
         QStringLiteral("<SP>..<SP>")},
    };
    for (const Case& c : cases) {
        show(c.text, c.pattern, c.kind);
        edit()->relayout();
        ASSERT_FALSE(edit()->buttons().isEmpty());
        BreadButton* last = edit()->buttons().last();
        EXPECT_EQ(last->segmentText(), c.segment);
        EXPECT_EQ(last->text(), c.shown);
        EXPECT_EQ(edit()->text(), c.text);
    }
}

// The index counts the chevron and the arrows too. For "C:\Users\me" the buttons are 0 chevron, 1
// C, 2 arrow, 3 Users, 4 arrow, 5 me. The point is in the edit's own coordinates, because the
// tests send their mouse events to the edit and not to the button.
QPoint centreOf(BreadEdit* edit, int index)
{
    BreadButton* button = edit->buttons().at(index);
    return QPoint(edit->buttonPosition(button) + button->width() / 2, edit->height() / 2);
}

TEST_F(BreadEditTest, ClickIsReportedAfterTheDoubleClickDelay)
{
    show(QStringLiteral("C:\\Users\\me"), QStringLiteral("[:/\\\\]+"), BreadEdit::LocalPathAddress);
    // Let the re-measuring after the first polish settle: a re-fit drops a pending click.
    TestSupport::spin(300);
    QSignalSpy clicked(bar, &BreadCrumb::buttonClicked);
    QTest::mouseClick(edit(), Qt::LeftButton, Qt::NoModifier, centreOf(edit(), 3));
    // Half the interval is too early for a report: until the interval is over, a second click
    // could still turn this one into a double click.
    TestSupport::spin(QApplication::doubleClickInterval() / 2);
    EXPECT_EQ(clicked.count(), 0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return clicked.count() == 1; }));
    EXPECT_EQ(clicked.at(0).at(1).value<BreadCrumb::ButtonType>(), BreadCrumb::TextButton);
    // The reported path runs from the start of the address to the end of the clicked crumb, the
    // first 9 characters here, with the closing separator kept.
    EXPECT_EQ(clicked.at(0).at(2).toString(), QStringLiteral("C:\\Users\\"));
    EXPECT_FALSE(edit()->isEditing());
}

TEST_F(BreadEditTest, DoubleClickEditsAndSelectsUpToTheCrumb)
{
    // The kind decides which side of the crumb is selected. Crumb 3 is Users, characters 3 to 9: a
    // local path selects from the start up to 9, while a URL selects from 3 to the end of the
    // text. The last crumb of a local path selects just itself.
    struct Case {
        BreadEdit::AddressKind kind;
        int crumb;
        QString selected;
    } cases[] = {
        {BreadEdit::LocalPathAddress, 3, "C:\\Users\\"},
        {BreadEdit::UrlAddress, 3, "Users\\me"},
        {BreadEdit::LocalPathAddress, 5, "me"},
    };
    for (const Case& c : cases) {
        show(QStringLiteral("C:\\Users\\me"), QStringLiteral("[:/\\\\]+"), c.kind);
        QSignalSpy clicked(bar, &BreadCrumb::buttonClicked);
        const QPoint at = centreOf(edit(), c.crumb);
        QTest::mousePress(edit(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(edit(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(edit(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(edit()->isEditing());
        EXPECT_EQ(edit()->selectedText(), c.selected);
        // The wait has to outlast the double click interval, since a click still pending from the
        // first press would be reported only then, and a count of 0 read earlier would prove
        // nothing.
        TestSupport::spin(QApplication::doubleClickInterval() + 200);
        EXPECT_EQ(clicked.count(), 0) << "a double click reports no click";
    }
}

TEST_F(BreadEditTest, NarrowBarShortensMiddleCrumbsFirstThenCollapses)
{
    const QString path = QStringLiteral("/first/middleone/middletwo/beforelast/last");
    bar->setLocalPath(path);
    edit()->relayout();
    int full = 0;
    for (BreadButton* button : edit()->buttons())
        full += button->width();
    // Just a little too narrow: only priority-0 crumbs (the middle ones) shrink.
    bar->resize(bar->width() - (lineEditTextRect(edit()).width() - (full - 20)), 30);
    // The layout may take more than one turn of the loop on a busy machine.
    TestSupport::waitUntil([&] { return lineEditTextRect(edit()).width() == full - 20; }, 2000);
    ASSERT_EQ(lineEditTextRect(edit()).width(), full - 20);
    edit()->relayout();
    QStringList partial;
    for (BreadButton* button : edit()->buttons()) {
        if (button->property("partial").toBool()) {
            EXPECT_EQ(button->priority(), 0) << button->segmentText().toStdString();
            EXPECT_GE(button->shownLength(), 2);
            partial.append(button->segmentText());
        }
    }
    EXPECT_FALSE(partial.isEmpty());
    EXPECT_EQ(edit()->collapsedCount(), 0);

    // Far too narrow: every shortenable crumb is down to two characters and
    // crumbs are hidden from the left behind the chevron.
    bar->resize(120, 30);
    QApplication::processEvents();
    edit()->relayout();
    EXPECT_GT(edit()->collapsedCount(), 0);
    for (BreadButton* button : edit()->buttons()) {
        // Crumbs of priority 3 or more are left out, as are segments of a single character such as
        // the root "/", which cannot be cut to two.
        if (button->priority() < 3 && button->segmentText().size() >= 2)
            EXPECT_EQ(button->shownLength(), 2) << button->segmentText().toStdString();
    }
    // Hidden buttons are those from index 1 to collapsedCount(), so the button at that index is
    // the rightmost hidden one. If the count were 4, they would be "/", an arrow, first and an
    // arrow, and the first path would be "/first/", 7 characters long.
    EXPECT_EQ(edit()->crumbPaths().first(), path.left(edit()->buttons().at(edit()->collapsedCount())->segmentEnd()))
        << "deepest collapsed crumb first";
}

// What a tool bar full of buttons gives the bar is its size hint: crumbs that
// had to be hidden leave their room to the ones still shown, the last first.
TEST_F(BreadEditTest, CrumbsShownInABarOfOrdinaryWidthUseTheRoomThatHidingFreed)
{
    const QString session = QStringLiteral("(://|\\?|/|%1)+").arg(QRegularExpression::escape(QStringLiteral(">")));
    struct Case {
        QString text;
        QString pattern;
        BreadEdit::AddressKind kind;
        QString last;
        bool whole;
    } cases[] = {
        {"/home/user/some/folder", "[:/\\\\]+", BreadEdit::LocalPathAddress, "folder", true},
        {"shell://shell sessions/bash", session, BreadEdit::UrlAddress, "bash", true},
        {"ssh://servers>production/db", session, BreadEdit::UrlAddress, "db", true},
        // Too long for the bar by itself: every crumb before it is hidden.
        {"ssh://servers>primary-database-of-the-production-cluster", session, BreadEdit::UrlAddress,
         "primary-database-of-the-production-cluster", false},
    };
    // The reload button takes its icon a moment after the bar is made, and
    // with it its width: the size hint is read once it has.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            // Only a button with a valid state property is waited for; other side buttons may have
            // no icon without holding the test up.
            for (SideButton* button : edit()->findChildren<SideButton*>()) {
                if (button->property("state").isValid() && button->property("iconFile").toString().isEmpty())
                    return false;
            }
            return true;
        },
        5000));
    for (int width : {bar->sizeHint().width(), 300}) {
        bar->resize(width, 30);
        // The layout and the crumbs' own polish may take more than one turn of
        // the loop on a busy machine: go on once the edit's width and the last
        // crumb's width held for a few turns.
        auto settle = [&] {
            // No width is -1, so the first turn never counts as held. A change of either width
            // sets the count back to 0, and if the two seconds run out the test goes on with the
            // widths it has.
            std::pair<int, int> held{-1, -1};
            int turnsHeld = 0;
            TestSupport::waitUntil(
                [&] {
                    const std::pair<int, int> now{lineEditTextRect(edit()).width(),
                                                  edit()->buttons().isEmpty() ? 0 : edit()->buttons().last()->width()};
                    turnsHeld = now == held ? turnsHeld + 1 : 0;
                    held = now;
                    return bar->width() == width && turnsHeld >= 5;
                },
                2000);
        };
        settle();
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 px").arg(c.text).arg(width).toStdString());
            show(c.text, c.pattern, c.kind);
            settle();
            edit()->relayout();
            BreadButton* last = edit()->buttons().last();
            EXPECT_EQ(last->segmentText(), c.last);
            EXPECT_EQ(last->shownLength() == c.last.size(), c.whole);
            // All buttons but the chevron and the last crumb are hidden. For the long cluster name
            // that is ssh, an arrow, servers and an arrow: 4 of 6 buttons.
            if (!c.whole)
                EXPECT_EQ(edit()->collapsedCount(), edit()->buttons().size() - 2);
            EXPECT_LT(edit()->collapsedCount(), edit()->buttons().size() - 1) << "the last crumb stays";
            int used = 0;
            // Adds up what is really on screen: the chevron and the buttons after the hidden ones.
            for (int i = 0; i < edit()->buttons().size(); ++i) {
                if (i == 0 || i > edit()->collapsedCount())
                    used += edit()->buttons().at(i)->width();
            }
            // Two average characters are held back from the text area before the crumbs share it.
            // With a text area of 250, an average of 7 and 200 used, the room left is 250 - 14 -
            // 200 = 36.
            const int room = lineEditTextRect(edit()).width() - 2 * edit()->fontMetrics().averageCharWidth() - used;
            EXPECT_GE(room, 0);
            for (int i = edit()->collapsedCount() + 1; i < edit()->buttons().size(); ++i) {
                BreadButton* crumb = edit()->buttons().at(i);
                const int n = crumb->shownLength();
                // A crumb may be cut only if its next character would not fit. With 5 pixels left,
                // a character that adds 8 may be missing, but one that adds 4 should have been
                // shown.
                if (n < crumb->segmentText().size())
                    EXPECT_GT(crumb->widthAt(n + 1) - crumb->widthAt(n), room)
                        << crumb->segmentText().toStdString() << " is cut while room is left";
            }
        }
    }
}

// The button has two outcomes that exclude each other. In the goto state it sends the typed text,
// blanks included, as a commit and reports no click; in the stop state it reports a click and the
// commit count stays at 1.
TEST_F(BreadEditTest, MagicButtonCommitsOnlyInGotoState)
{
    bar->setEditText(QStringLiteral(" typed "));
    QSignalSpy committed(bar, &BreadCrumb::committed);
    QSignalSpy clicked(bar, &BreadCrumb::buttonClicked);
    bar->setMagicButtonState(BreadCrumb::GotoState);
    edit()->magicButton()->click();
    ASSERT_EQ(committed.count(), 1);
    EXPECT_EQ(committed.at(0).at(0).toString(), QStringLiteral(" typed "));
    EXPECT_EQ(clicked.count(), 0);

    bar->setMagicButtonState(BreadCrumb::StopState);
    edit()->magicButton()->click();
    EXPECT_EQ(committed.count(), 1);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(1).value<BreadCrumb::ButtonType>(), BreadCrumb::MagicButton);
}

TEST_F(BreadEditTest, MagicIconFollowsTheLastOfQuickChanges)
{
    TestSupport::spin(300);
    EXPECT_EQ(edit()->magicButton()->property("iconFile").toString(), QStringLiteral("tovik::reload"));
    // The state changes at once while the icon may come later. Going to stop and back within one
    // turn must not let a late stop icon land on a button that is in the reload state again, so
    // the icon is read only after the loop has run for a while.
    bar->setMagicButtonState(BreadCrumb::StopState);
    EXPECT_EQ(edit()->magicButton()->property("state").toString(), QStringLiteral("StopState"));
    bar->setMagicButtonState(BreadCrumb::ReloadState);
    EXPECT_EQ(bar->magicButtonState(), BreadCrumb::ReloadState);
    TestSupport::spin(300);
    EXPECT_EQ(edit()->magicButton()->property("iconFile").toString(), QStringLiteral("tovik::reload"));
}

TEST_F(BreadEditTest, KitButtonsAreAddedEachTime)
{
    // Counted from what the edit already has, since the magic button is a SideButton too. Asking
    // twice for the same type must give two buttons.
    const int before = edit()->findChildren<SideButton*>().size();
    bar->showKitButton(BreadCrumb::FilerButton, true);
    bar->showKitButton(BreadCrumb::FilerButton, true);
    int filers = 0;
    for (SideButton* button : edit()->findChildren<SideButton*>())
        filers += button->property("type").toString() == QLatin1String("FilerButton");
    EXPECT_EQ(filers, 2);
    EXPECT_EQ(edit()->findChildren<SideButton*>().size(), before + 2);
}

TEST_F(BreadEditTest, ProgrammaticTextIsNotAnEdit)
{
    QSignalSpy edited(bar, &BreadCrumb::textEdited);
    bar->setLocalPath(QStringLiteral("/tmp"));
    bar->setEditText(QStringLiteral("x"));
    EXPECT_EQ(edited.count(), 0);
    // The typed key shows that the spy does receive edits, which gives the count of 0 above its
    // meaning.
    QTest::keyClick(edit(), Qt::Key_A);
    EXPECT_EQ(edited.count(), 1);
}

} // namespace test_BreadEditTest
