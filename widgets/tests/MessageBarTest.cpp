/*
 * Drives a bar that shows messages given as option maps: addOptions adds a message to those
 * present, setOptions replaces them. The newest message decides what the collapsed bar shows and
 * whether a dismissal timer runs. The tests find labels and buttons among the bar's children and
 * follow clicks through its clicked signal, up to the bar deleting itself after OK.
 */
#include "widgets/MessageBar.h"

#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace test_MessageBarTest {

namespace {

// id and text are inserted last, so they win over equal keys in extra.
QVariantMap message(const QString& text, const QVariantMap& extra = {})
{
    QVariantMap map = extra;
    map.insert("id", "Bar");
    map.insert("text", text);
    return map;
}

// findChildren also returns labels that are only waiting for deletion, so pending deletions are
// carried out first. Since the result is sorted, expected lists must be written in sorted order.
QStringList shownTexts(const MessageBar& bar)
{
    // Rows taken out of the column are deleted later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (QLabel* label : bar.findChildren<QLabel*>()) {
        if (label->objectName() != "IconLabel")
            out << label->text();
    }
    // Child order is creation order, not row order.
    out.sort();
    return out;
}

} // namespace

TEST(MessageBarTest, ExpandShowsAllCollapseTheNewest)
{
    MessageBar bar;
    bar.addOptions(message("one"));
    bar.addOptions(message("   "));
    bar.addOptions(message("three"));
    EXPECT_EQ(bar.id(), "Bar");
    EXPECT_EQ(shownTexts(bar), QStringList{"three"});
    EXPECT_FALSE(bar.expandButton()->isHidden()) << "the blank message still counts";
    bar.setExpanded(true);
    // Three messages were added, but the blank one gets no text even when expanded.
    EXPECT_EQ(shownTexts(bar), (QStringList{"one", "three"}));
    bar.setExpanded(false);
    TestSupport::spin(0);
    EXPECT_EQ(shownTexts(bar), QStringList{"three"});

    bar.setOptions(message("only"));
    TestSupport::spin(0);
    EXPECT_EQ(shownTexts(bar), QStringList{"only"});
    // With a single message left there is nothing to expand.
    EXPECT_TRUE(bar.expandButton()->isHidden());
}

TEST(MessageBarTest, LevelsBecomeIconStates)
{
    // Levels 1 to 4 each have a state and 5 shares that of 4. Values outside, here 0 and 9, give
    // an empty state.
    const struct {
        int level;
        const char* state;
    } cases[] = {{0, ""}, {1, "Information"}, {2, "Question"}, {3, "Warning"}, {4, "Critical"}, {5, "Critical"}, {9, ""}};
    for (const auto& c : cases) {
        // A new bar for each level, so no state is left over from the previous case.
        MessageBar bar;
        bar.setOptions(message("m", {{"level", c.level}}));
        auto* icon = bar.findChild<QLabel*>("IconLabel");
        ASSERT_NE(icon, nullptr) << c.level;
        EXPECT_EQ(icon->property("state").toString(), c.state) << c.level;
    }
}

TEST(MessageBarTest, MessageTextIsPlain)
{
    MessageBar bar;
    bar.setOptions(message("<b>server</b> said <img src=x>"));
    QLabel* label = nullptr;
    // Keeps the last label found. This relies on the text label coming after the icon label among
    // the children.
    for (QLabel* l : bar.findChildren<QLabel*>())
        label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Tool tips interpret markup, so a text that looks like it must be escaped to be shown
    // literally.
    EXPECT_TRUE(label->toolTip().contains("&lt;img")) << label->toolTip().toStdString();

    // The tool tip shows the text as it stands, also when it does not look like markup.
    bar.setOptions(message("a & b"));
    for (QLabel* l : bar.findChildren<QLabel*>())
        label = l;
    EXPECT_TRUE(label->toolTip().endsWith("] a & b")) << label->toolTip().toStdString();
}

TEST(MessageBarTest, ButtonsAndTimeouts)
{
    // On the heap, because the bar deletes itself once closed; the guard turns null when that
    // happens.
    auto* bar = new MessageBar;
    QPointer<MessageBar> guard(bar);
    QList<QPair<int, QString>> clicked;
    QObject::connect(bar, &MessageBar::clicked,
                     [&](Tovik::StandardButton button, const QString& text) { clicked.append({button, text}); });
    bar->setOptions(message("saved?", {{"buttons", int(Tovik::OkButton | Tovik::CancelButton)},
                                       {"userButtons", QStringList{"Retry now", " "}},
                                       {"timeout", 1000}}));
    EXPECT_EQ(bar->findButton("Cancel"), nullptr) << "the close button stands for Cancel";
    ASSERT_NE(bar->timeoutTimer(), nullptr);
    // The message asked for 1000, but the timer is raised to 5000.
    EXPECT_EQ(bar->timeoutTimer()->interval(), 5000);
    EXPECT_FALSE(bar->closeButton()->isHidden());

    QAbstractButton* user = bar->findButton("Retry now");
    ASSERT_NE(user, nullptr);
    user->click();
    ASSERT_EQ(clicked.count(), 1);
    // A button given by text reports the common UserButton value, so only the text tells such
    // buttons apart.
    EXPECT_EQ(clicked.at(0).first, Tovik::UserButton);
    EXPECT_EQ(clicked.at(0).second, "Retry now");

    bar->addOptions(message("again", {{"timeout", 0}}));
    EXPECT_EQ(bar->timeoutTimer(), nullptr) << "a newest message without timeout cancels the dismissal";

    bar->findButton("OK")->click();
    EXPECT_EQ(clicked.last().first, Tovik::OkButton);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return guard.isNull(); })) << "closed after its animation";
}

TEST(MessageBarTest, OkOnlyNeverTimesOut)
{
    MessageBar bar;
    // When OK is the only button the message has to be confirmed: the requested timeout is ignored
    // and no close button is offered.
    bar.setOptions(message("done", {{"buttons", int(Tovik::OkButton)}, {"timeout", 1000}}));
    EXPECT_EQ(bar.timeoutTimer(), nullptr);
    EXPECT_TRUE(bar.closeButton()->isHidden());
    EXPECT_NE(bar.findButton("OK"), nullptr);
}

} // namespace test_MessageBarTest
