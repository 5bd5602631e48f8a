#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>

class KitDock;
class KitGroup;
class KitPane;
class KitView;
class KitWindow;
class QWidget;

// Makes the parts of the window framework by name, so that windows, saved
// layouts and scripts speak of "Terminal", "ExplorerPane" or "B" rather than
// of classes, and turns them into the QVariant values in which they travel
// through signals and reach scripts. The classes of windows, views and panes
// come from KitClasses. GUI thread only.

// A kit window of a registered kind, or null.
KitWindow* createKitWindow(const QString& kind, QWidget* parent);
// A new pending view of the kind ("Editor", "Terminal" or an internal url), or
// null; null also without a parent.
KitView* createView(const QString& kind, QWidget* parent);
// A pending clone of the source (of the source's kind; a result view's clone
// is a result view), or null.
KitView* createViewClone(KitView* source, QWidget* parent);
// A named group wired to its window; null without a window.
KitGroup* createKitGroup(QWidget* window, bool reuseOpenViews);
// A dock wired to its window; null without a window.
KitDock* createKitDock(QWidget* window, bool expandable);
// The window's pane of that name, or a new hidden one; null for an unknown
// name or a window that may not hold it.
KitPane* createPane(QWidget* window, const QString& name);
// Closes the view (the current one without a view), asking first in the
// terminal kit unless the user said not to.
void closeTabWithConfirmation(KitWindow* window, KitView* view);
// Closes the views, asking once first when any of them holds a live session
// and the user did not say to stop asking; No closes none of them.
void closeViewsWithConfirmation(KitWindow* window, const QList<KitView*>& views);

// "A", "B", ... "Z", "AB", "BB": base 26, least significant letter first.
QString groupNameOfIndex(int index);
QString nextGroupName(KitWindow* window);
// Appends the suffix when missing and upper-cases the first letter.
QString normalizeKitItemName(const QString& name, const QString& suffix);
QString normalizeBarName(const QString& name);
QString normalizePaneName(const QString& name);
// The translated title of a bar or pane object name, empty for other names.
QString barOrPaneTitle(const QString& name);
QIcon paneIcon(const QString& name);
// An internal url names a result view rather than a file or a session.
bool isInternalUrl(const QString& url);

QVariant kitWindowToVariant(KitWindow* window);
KitWindow* kitWindowFromVariant(const QVariant& value);
QVariant kitGroupToVariant(KitGroup* group);
KitGroup* kitGroupFromVariant(const QVariant& value);
QVariant kitDockToVariant(KitDock* dock);
KitDock* kitDockFromVariant(const QVariant& value);
QVariant kitPaneToVariant(KitPane* pane);
KitPane* kitPaneFromVariant(const QVariant& value);
QVariant kitViewToVariant(KitView* view);
KitView* kitViewFromVariant(const QVariant& value);
