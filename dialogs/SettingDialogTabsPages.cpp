/*
 * Builds the pages for tabs, for the terminal and for mouse tracking. Choices are stored as names,
 * taken either from an enumeration or written out as literals, and the item data holds that name
 * while the label is translated. Boxes are made by createComboBox and filled right after it,
 * before the event loop selects the stored value. Check boxes and spin boxes arrive already
 * loaded.
 */
#include "dialogs/SettingDialog.h"

#include "app/Tovik.h"
#include "dialogs/CategoryPage.h"
#include "widgets/ComboBox.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMetaEnum>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

template <typename Enum>
QString tabsPageEnumKey(Enum value)
{
    // Works for enumerations known to the meta-object system. A value without an enumerator has a
    // null key, which becomes an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}

// A label as a whole row above its control, which is its buddy.
void addLabelledTabsRow(QFormLayout* form, const QString& text, QWidget* control)
{
    // addRow with a text sets the buddy by itself, but a label added as a row of its own gets
    // none, and its shortcut would then not reach the control. The form gives the label its
    // parent.
    auto* label = new QLabel(text);
    label->setBuddy(control);
    form->addRow(label);
    form->addRow(control);
}

} // namespace

// Rows with long questions put the label above the control, and the others use the usual two
// columns.
CategoryPage* SettingDialog::createTabsPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* features = addGroup(layout, tr("Tab Features"));
    features->setRowWrapPolicy(QFormLayout::DontWrapRows);
    QFormLayout* mouse = addGroup(layout, tr("Mouse Actions"));
    mouse->setLabelAlignment(Qt::AlignRight);
    layout->addStretch();

    // The key is one of those in isEnumeratedSettingKey, so a stored enumerator name is matched
    // against the item data and not against the translated label.
    ComboBox* onRemove = createComboBox("tabbar.selectionBehaviorOnRemove");
    onRemove->addItem(tr("Activate the left tab"), tabsPageEnumKey(Tovik::SelectLeftTab));
    onRemove->addItem(tr("Activate the right tab"), tabsPageEnumKey(Tovik::SelectRightTab));
    onRemove->addItem(tr("Activate the previously selected tab"), tabsPageEnumKey(Tovik::SelectPreviousTab));
    // The range starts at 0 because the minimum carries the special text: 0 reads "Never", while
    // 0.5 reads "0.5 seconds".
    QDoubleSpinBox* hover = createDoubleSpinBox("tabbar.hoverToSelect", 0, 60);
    configureDoubleSpinBox(hover, 1, 0.1, tr("seconds"), tr("Never"));
    ComboBox* numbers = createComboBox("tabbar.showSequenceNumbers");
    // These names are literals and have to stay exactly as they are, or values already stored
    // would no longer find their item.
    numbers->addItem(tr("None tabs"), QStringLiteral("None"));
    numbers->addItem(tr("First nine tabs"), QStringLiteral("FirstNine"));
    numbers->addItem(tr("All tabs"), QStringLiteral("All"));
    ComboBox* elide = createComboBox("tabbar.textElideMode");
    elide->addItem(tr("No elide"), tabsPageEnumKey(Tovik::ElideNone));
    elide->addItem(tr("Elide left"), tabsPageEnumKey(Tovik::ElideLeft));
    elide->addItem(tr("Elide middle"), tabsPageEnumKey(Tovik::ElideMiddle));
    elide->addItem(tr("Elide right"), tabsPageEnumKey(Tovik::ElideRight));
    QSpinBox* thumbnail = createSpinBox("tabbar.thumbnailRatio", 0, 100);
    thumbnail->setSuffix(QStringLiteral(" %"));
    // Replaces the whole text at the minimum, suffix included, so 0 reads "Zero" and not "0 %".
    thumbnail->setSpecialValueText(tr("Zero"));
    QList<QWidget*> clicks;
    // The three boxes offer the same actions and differ only in their key. The order of the keys
    // matters, because the rows below take the boxes by index: 0 is the double click, 1 the middle
    // click and 2 the right click.
    for (const char* key : {"tabbar.doubleClickAction", "tabbar.middleClickAction", "tabbar.rightClickAction"}) {
        ComboBox* box = createComboBox(key);
        box->addItem(tr("No action"), QStringLiteral("None"));
        box->addItem(tr("Close tab"), QStringLiteral("CloseTab"));
        box->addItem(tr("Rename tab"), QStringLiteral("RenameTab"));
        clicks.append(box);
    }

    addLabelledTabsRow(features, tr("Activate the tab after &closing:"), onRemove);
    addLabelledTabsRow(features, tr("Activate the tab after &hovering:"), hover);
    addLabelledTabsRow(features, tr("&Show the tab number on tabs:"), numbers);
    features->addRow(tr("Tab text &elide mode:"), elide);
    features->addRow(tr("Tab &thumbnail ratio:"), thumbnail);
    mouse->addRow(tr("&Double click:"), clicks[0]);
    mouse->addRow(tr("&Middle click:"), clicks[1]);
    mouse->addRow(tr("&Right click:"), clicks[2]);

    page->setInitialFocusWidget(onRemove);
    // The click boxes follow in the order of their rows, so the Tab key runs down the page.
    chainTabOrder(QList<QWidget*>{onRemove, hover, numbers, elide, thumbnail} + clicks);
    return page;
}

// Combines switches that store booleans with one choice that stores a name.
CategoryPage* SettingDialog::createTerminalPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* features = addGroup(layout, tr("Features"));
    QFormLayout* mouse = addGroup(layout, tr("Mouse Actions"));
    mouse->setRowWrapPolicy(QFormLayout::WrapAllRows);
    QFormLayout* paste = addGroup(layout, tr("Paste Dialog"));
    layout->addStretch();

    QCheckBox* localMode = createCheckBox(tr("Enable &local mode"), "terminal.localModeEnabled");
    ComboBox* rightClick = createComboBox("terminal.rightClickAction");
    // Both names are stored as written, and the key is listed in isEnumeratedSettingKey so that
    // they can be found again.
    rightClick->addItem(tr("Show menu"), QStringLiteral("ShowMenu"));
    rightClick->addItem(tr("Paste text"), QStringLiteral("PasteText"));
    QCheckBox* mainScreen = createCheckBox(tr("Show paste dialog on the &main screen"), "terminal.screen.pasteDialog");
    QCheckBox* altScreen =
            createCheckBox(tr("Show paste dialog on the &alternative screen"), "terminal.altScreen.pasteDialog");

    features->addRow(localMode);
    mouse->addRow(tr("&Right click:"), rightClick);
    // This label heads the two check boxes below and has no control of its own, so it needs no
    // buddy.
    paste->addRow(new QLabel(tr("When pasting multiple lines:")));
    paste->addRow(mainScreen);
    paste->addRow(altScreen);

    page->setInitialFocusWidget(localMode);
    chainTabOrder({localMode, mainScreen, altScreen});
    return page;
}

// Each event has its own boolean option, so the boxes can be set in any combination.
CategoryPage* SettingDialog::createMouseTrackingPage()
{
    QVBoxLayout* layout = nullptr;
    CategoryPage* page = newPage(&layout);
    QFormLayout* events = addGroup(layout, tr("Tracking Events"));
    layout->addStretch();
    // The list is built in reading order and then used for the rows, the first focus and the tab
    // chain. It must not become empty, since first() needs an element.
    const QList<QWidget*> boxes{
        createCheckBox(tr("&Move event"), "terminal.mouseTracking.move"),
        createCheckBox(tr("&Wheel event"), "terminal.mouseTracking.wheel"),
        createCheckBox(tr("&Click event"), "terminal.mouseTracking.click"),
        createCheckBox(tr("&Double click event"), "terminal.mouseTracking.doubleClick"),
        createCheckBox(tr("&Middle click event"), "terminal.mouseTracking.middleClick"),
        createCheckBox(tr("&Right click event"), "terminal.mouseTracking.rightClick")};
    for (QWidget* box : boxes)
        events->addRow(box);
    page->setInitialFocusWidget(boxes.first());
    chainTabOrder(boxes);
    return page;
}
