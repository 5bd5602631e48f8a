/*
 * Checks a button that shows an icon named "group::id" and opens a popup grid of the icons in its
 * group. Each test writes its groups into a throw-away theme and applies it before the selector is
 * built. The popup is then looked up among the selector's children, and since it goes away by
 * deferred deletion, flush() has to run before a test may expect it gone.
 */
#include "widgets/IconSelector.h"
#include "widgets/PopupWidget.h"

#include "KitIconTheme.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>

namespace test_IconSelectorTest {

namespace {
QStringList ids(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("icon%1").arg(i);
    return list;
}

// Deferred deletions are sent explicitly, because processEvents() alone may leave them pending
// outside a running event loop. Three rounds also catch events that were posted while an earlier
// round was handled.
void flush()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
} // namespace

TEST(IconSelectorTest, ShowsTextUntilAnIconResolves)
{
    KitIconTheme theme;
    theme.writeGroup("session", ids(3));
    theme.apply();

    IconSelector selector("session");
    EXPECT_EQ(selector.objectName(), "IconButton");
    EXPECT_EQ(selector.text(), "Icon...");
    EXPECT_TRUE(selector.icon().isNull());
    // An unknown property also converts to an empty string, so isValid() is what shows that the
    // property exists.
    EXPECT_TRUE(selector.property("iconFile").isValid());
    EXPECT_EQ(selector.property("iconFile").toString(), "");

    // A name that resolves to no icon is still kept and returned; only the caption stays.
    selector.setIconFile("session::nothing");
    EXPECT_EQ(selector.text(), "Icon...");
    EXPECT_EQ(selector.iconFile(), "session::nothing");

    selector.setIconFile("session::icon1");
    EXPECT_EQ(selector.text(), "");
    EXPECT_FALSE(selector.icon().isNull());
}

TEST(IconSelectorTest, GridHasTenColumnsAndClosesOnSecondClickOrSameName)
{
    KitIconTheme theme;
    theme.writeGroup("session", ids(23));
    theme.writeGroup("empty", {});
    theme.apply();

    IconSelector selector("session");
    selector.show();
    selector.click();
    // QPointer becomes null when the popup is deleted, which is how the later checks see that it
    // closed.
    QPointer<PopupWidget> popup = selector.findChild<PopupWidget*>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->objectName(), "IconPopup");
    auto* grid = popup->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->columnCount(), 10);
    EXPECT_EQ(popup->findChildren<QToolButton*>().size(), 23);
    // 23 icons fill two rows of ten and leave three, so the last row uses columns 0 to 2 and
    // column 3 stays empty.
    EXPECT_NE(grid->itemAtPosition(2, 2), nullptr);
    EXPECT_EQ(grid->itemAtPosition(2, 3), nullptr);

    selector.click();
    flush();
    EXPECT_TRUE(popup.isNull());

    // The same name again changes nothing but still closes an open grid.
    selector.setIconFile("session::icon1");
    selector.click();
    popup = selector.findChild<PopupWidget*>();
    ASSERT_TRUE(popup);
    // The cache key changes when another icon is assigned, so an equal key shows that the icon was
    // left alone.
    const qint64 key = selector.icon().cacheKey();
    selector.setIconFile("session::icon1");
    EXPECT_EQ(selector.icon().cacheKey(), key);
    flush();
    EXPECT_TRUE(popup.isNull());

    IconSelector empty("empty");
    empty.show();
    empty.click();
    auto* emptyPopup = empty.findChild<PopupWidget*>();
    ASSERT_NE(emptyPopup, nullptr);
    EXPECT_TRUE(emptyPopup->findChildren<QToolButton*>().isEmpty());
}

TEST(IconSelectorTest, ChoosingAnIconEmitsOnceAndCloses)
{
    KitIconTheme theme;
    theme.writeGroup("logo", ids(5));
    theme.apply();

    IconSelector selector("logo");
    selector.show();
    QSignalSpy selected(&selector, &IconSelector::iconSelected);
    for (int round = 0; round < 2; ++round) {
        selector.click();
        QPointer<PopupWidget> popup = selector.findChild<PopupWidget*>();
        ASSERT_TRUE(popup);
        const QList<QToolButton*> buttons = popup->findChildren<QToolButton*>();
        ASSERT_EQ(buttons.size(), 5);
        buttons.at(round + 1)->click();
        // The signal does not come from within the click: the count is still the old one here and
        // rises only once events are processed.
        EXPECT_EQ(selected.count(), round);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return selected.count() == round + 1; }));
        flush();
        EXPECT_TRUE(popup.isNull());
        EXPECT_EQ(selected.count(), round + 1);
        // Round 0 clicks the second button and expects icon1, round 1 the third and icon2, so the
        // second choice differs from the name already set.
        EXPECT_EQ(selected.last().at(0).toString(), QStringLiteral("logo::icon%1").arg(round + 1));
        EXPECT_EQ(selector.iconFile(), QStringLiteral("logo::icon%1").arg(round + 1));
    }
}

} // namespace test_IconSelectorTest
