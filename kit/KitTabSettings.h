#pragma once

#include <QTabBar>

class TabGroup;

// The global "tabbar." settings as the view groups and docks apply them. An
// enumerated setting is stored as a key name; a text that is no key of its
// enumeration counts as the middle value (2).
namespace KitTabSettings {

// "tabbar.selectionBehaviorOnRemove", default "SelectPreviousTab".
QTabBar::SelectionBehavior selectionBehaviorOnRemove();
// "tabbar.textElideMode", default "ElideMiddle".
Qt::TextElideMode textElideMode();
// "tabbar.hoverToSelect" in seconds, default 0 (no hover selection).
double hoverToSelect();
// "tabbar.showSequenceNumbers", default "FirstNine".
QString showSequenceNumbers();
// Renumbers the tabs only when the mode differs from the tab bar's.
void applySequenceNumbers(TabGroup* group, const QString& mode);

} // namespace KitTabSettings
