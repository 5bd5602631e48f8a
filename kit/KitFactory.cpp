/*
 * Makes the parts of a kit window and wires them to it, names groups, bars and panes, asks before
 * tabs close, and turns the parts into QVariants and back. Windows, views and panes are looked up
 * in the KitClasses lists, so their classes must be registered before a call; groups and docks are
 * built here directly. The makers return null when the window is no KitWindow or the wanted class
 * is not registered, and callers have to check for it.
 */
#include "app/SuperApplication.h"
#include "kit/KitFactory.h"

#include "app/ApplicationTheme.h"
#include "kit/KitClasses.h"
#include "kit/KitDock.h"
#include "kit/KitGroup.h"
#include "kit/KitPane.h"
#include "kit/KitPrompts.h"
#include "kit/KitTabSettings.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"

#include <algorithm>

#include <QCoreApplication>
#include <QPointer>
#include <QSplitter>

namespace {

QString factoryText(const char* text)
{
    return QCoreApplication::translate("KitFactory", text);
}

// The QObject a variant holds as a pointer, or null.
QObject* objectOf(const QVariant& value)
{
    if (!value.isValid() || !value.canConvert<QObject*>())
        return nullptr;
    return qvariant_cast<QObject*>(value);
}

// Every known window, pane or view class whose meta-object the object has, in
// the order of registration.
template <class Class>
QObject* castToRegistered(QObject* object, const QList<Class>& classes)
{
    if (!object)
        return nullptr;
    for (const Class& entry : classes) {
        if (QObject* cast = entry.metaObject->cast(object))
            return cast;
    }
    return nullptr;
}

} // namespace

KitWindow* createKitWindow(const QString& kind, QWidget* parent)
{
    for (const KitClasses::WindowClass& entry : KitClasses::windows()) {
        if (entry.kind == kind)
            return entry.create(parent);
    }
    return nullptr;
}

KitView* createView(const QString& kind, QWidget* parent)
{
    if (!parent)
        return nullptr;
    // Internal urls share one registration: "::Find Result" is looked up as "::", any other kind
    // by its own name.
    const QString wanted = isInternalUrl(kind) ? QStringLiteral("::") : kind;
    for (const KitClasses::ViewClass& entry : KitClasses::views()) {
        if (entry.kind == wanted)
            return entry.create(parent);
    }
    return nullptr;
}

KitView* createViewClone(KitView* source, QWidget* parent)
{
    if (!source)
        return nullptr;
    // A result view is cloned through its internal url, so createView takes the "::" class and not
    // the one of the source's kind.
    const QString kind = source->isResultView() ? QStringLiteral("::Find Result") : source->kind();
    KitView* clone = createView(kind, parent);
    if (!clone)
        return nullptr;
    clone->shareFrom(source);
    QWidget* from = source->widget();
    QWidget* to = clone->widget();
    if (from && to) {
        to->setWindowIcon(from->windowIcon());
        to->setWindowFilePath(from->windowFilePath());
    }
    return clone;
}

KitGroup* createKitGroup(QWidget* window, bool reuseOpenViews)
{
    auto* kit = qobject_cast<KitWindow*>(window);
    if (!kit)
        return nullptr;
    auto* group = new KitGroup(nextGroupName(kit), kit);
    group->setReuseOpenViews(reuseOpenViews);
    group->setSelectionBehaviorOnRemove(KitTabSettings::selectionBehaviorOnRemove());
    group->setElideMode(KitTabSettings::textElideMode());
    QObject::connect(group, &KitGroup::tabBlankRequested, kit, [kit](KitGroup* g) {
        kit->openView(QString(), true, QStringLiteral("Last"), g);
    });
    QObject::connect(group, &KitGroup::tabCloseRequested, kit,
                     [kit](KitView* view) { closeTabWithConfirmation(kit, view); });
    QObject::connect(group, &KitGroup::tabRenameRequested, kit,
                     [kit](KitView* view) { kit->renameView(kitViewToVariant(view)); });
    return group;
}

KitDock* createKitDock(QWidget* window, bool expandable)
{
    auto* kit = qobject_cast<KitWindow*>(window);
    if (!kit)
        return nullptr;
    auto* dock = new KitDock(expandable, kit);
    dock->setSelectionBehaviorOnRemove(KitTabSettings::selectionBehaviorOnRemove());
    QObject::connect(dock, &KitDock::expanded, kit, &KitWindow::onDockExpanded);
    QObject::connect(dock, &KitDock::floated, kit, &KitWindow::onDockFloated);
    // A dock that is no longer the window's child goes with it too. One that still is a child is
    // destroyed along with the window, and its deferred deletion lapses.
    QObject::connect(kit, &QObject::destroyed, dock, &QObject::deleteLater);
    return dock;
}

// Keeps one pane of a name per window: an existing one is returned wherever it sits below the
// window, so asking for a pane shown in another dock hands over that same pane. Names are
// normalized first.
KitPane* createPane(QWidget* window, const QString& name)
{
    auto* kit = qobject_cast<KitWindow*>(window);
    if (!kit)
        return nullptr;
    const QString objectName = normalizePaneName(name);
    for (KitPane* pane : kit->findChildren<KitPane*>()) {
        if (pane->objectName() == objectName)
            return pane;
    }
    for (const KitClasses::PaneClass& entry : KitClasses::panes()) {
        if (entry.name != objectName)
            continue;
        // A pane barred from this window ends the search; a later registration of the same name is
        // not tried.
        if (!entry.windows.isEmpty() && !entry.windows.contains(kit->objectName()))
            return nullptr;
        KitPane* pane = entry.create(kit);
        if (!pane)
            return nullptr;
        // A child widget without an explicit hide appears along with its parent; the pane has to
        // wait until a dock shows it.
        pane->hide();
        QObject::connect(pane, &KitPane::hideRequest, kit, [kit, objectName] { kit->setPaneVisible(objectName, false); });
        QObject::connect(pane, &KitPane::focusViewRequest, kit, &KitWindow::focusActiveView);
        return pane;
    }
    return nullptr;
}

// Asks only in a terminal window that has a main window and the option on; otherwise the view is
// closed without a question. Yes to All closes too and turns the option off for later. A null view
// means the current one, looked up after the answer.
void closeTabWithConfirmation(KitWindow* window, KitView* view)
{
    if (!window)
        return;
    MainWindow* main = qobject_cast<MainWindow*>(mainWindowOf(window));
    if (window->kind() == KitKind::Terminal && main &&
        window->option("kit.askBeforeCloseTab").toBool()) {
        const QMessageBox::StandardButton answer = KitPrompts::question(
            main, factoryText("Close"), factoryText("Do you want to close the current session?"),
            QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No);
        if (answer == QMessageBox::YesToAll)
            window->setOption("kit.askBeforeCloseTab", false);
        else if (answer != QMessageBox::Yes)
            return;
    }
    if (!view)
        view = window->currentView();
    if (view)
        view->closeView(false);
}

// Asks once for all the views, whatever the window's kind, and only if some hold a live session.
// Of five views with two live, the question names 2 and Yes goes on to close all five. The list
// must hold no null pointer.
void closeViewsWithConfirmation(KitWindow* window, const QList<KitView*>& views)
{
    if (!window)
        return;
    // The question and each close may turn a nested loop (a question about
    // unsaved text) in which another of the views closes itself: a view is
    // closed only while its widget still stands.
    QList<QPointer<QWidget>> standing;
    // Kept in the order of the views, so that index i below checks the widget of view i. A view
    // without a widget is not closed.
    for (KitView* view : views)
        standing.append(view->widget());
    const auto live = std::count_if(views.begin(), views.end(), [](KitView* view) { return view->holdsLiveSession(); });
    MainWindow* main = qobject_cast<MainWindow*>(mainWindowOf(window));
    if (live > 0 && main && window->option("kit.askBeforeCloseTab").toBool()) {
        const QMessageBox::StandardButton answer = KitPrompts::question(
            main, factoryText("Close"),
            live == 1 ? factoryText("Do you want to close a running session?")
                      : factoryText("Do you want to close %1 running sessions?").arg(live),
            QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No);
        if (answer == QMessageBox::YesToAll)
            window->setOption("kit.askBeforeCloseTab", false);
        else if (answer != QMessageBox::Yes)
            return;
    }
    // A view that refuses (unsaved text) stays; the others still close.
    for (int i = 0; i < views.size(); ++i) {
        if (standing.at(i))
            views.at(i)->closeView(false);
    }
}

// Writes the index in base 26 with A as zero and the lowest digit first: 0 is "A", 25 is "Z", 26
// is "AB" and 27 is "BB". Distinct indexes from 0 up give distinct names; a negative index counts
// as 0.
QString groupNameOfIndex(int index)
{
    QString name;
    int64_t value = index < 0 ? 0 : index;
    do {
        name.append(QChar('A' + int(value % 26)));
        value /= 26;
    } while (value > 0);
    return name;
}

// With A and C in use this gives "B"; without a window it gives "A".
QString nextGroupName(KitWindow* window)
{
    const QStringList used = window ? window->allGroupNames() : QStringList();
    for (int i = 0; i < 2147483647; ++i) {
        const QString name = groupNameOfIndex(i);
        if (!used.contains(name))
            return name;
    }
    return QString();
}

// Turns "outline" with the suffix "Pane" into "OutlinePane". The suffix test is case-sensitive, so
// "outlinepane" becomes "OutlinepanePane". An empty name becomes the suffix alone, which must not
// be empty because the first character is then accessed.
QString normalizeKitItemName(const QString& name, const QString& suffix)
{
    QString result = name;
    if (!result.endsWith(suffix))
        result += suffix;
    result[0] = result[0].toUpper();
    return result;
}

QString normalizeBarName(const QString& name)
{
    return normalizeKitItemName(name, QStringLiteral("Bar"));
}

QString normalizePaneName(const QString& name)
{
    return normalizeKitItemName(name, QStringLiteral("Pane"));
}

QString barOrPaneTitle(const QString& name)
{
    struct Title {
        const char* name;
        const char* title;
    };
    // The titles are only marked for translation here and translated at each call, so the table
    // can be static while the language changes.
    static const Title titles[] = {
        {"KitBar", QT_TRANSLATE_NOOP("KitFactory", "Kit Bar")},
        {"MenuBar", QT_TRANSLATE_NOOP("KitFactory", "Menu Bar")},
        {"QuickBar", QT_TRANSLATE_NOOP("KitFactory", "Quick Bar")},
        {"StatusBar", QT_TRANSLATE_NOOP("KitFactory", "Status Bar")},
        {"TransferBar", QT_TRANSLATE_NOOP("KitFactory", "Transfer Bar")},
        {"ExplorerPane", QT_TRANSLATE_NOOP("KitFactory", "Explorer")},
        {"FilerPane", QT_TRANSLATE_NOOP("KitFactory", "Filer")},
        {"OutlinePane", QT_TRANSLATE_NOOP("KitFactory", "Outline")},
        {"OutputPane", QT_TRANSLATE_NOOP("KitFactory", "Output")},
        {"SearchPane", QT_TRANSLATE_NOOP("KitFactory", "Search")},
        {"SenderPane", QT_TRANSLATE_NOOP("KitFactory", "Sender")},
        {"SessionPane", QT_TRANSLATE_NOOP("KitFactory", "Session")},
        {"ShellPane", QT_TRANSLATE_NOOP("KitFactory", "Shell")},
        {"TransferPane", QT_TRANSLATE_NOOP("KitFactory", "Transfer")},
    };
    for (const Title& entry : titles) {
        if (name == QLatin1String(entry.name))
            return factoryText(entry.title);
    }
    return QString();
}

// "ExplorerPane" asks the theme for "tovik::explorerPane". A name without the ending "Pane", or a
// missing theme, gives a null icon.
QIcon paneIcon(const QString& name)
{
    if (!name.endsWith(QLatin1String("Pane")) || !ApplicationTheme::instance())
        return QIcon();
    QString iconName = name;
    iconName[0] = iconName[0].toLower();
    return ApplicationTheme::instance()->icon(QStringLiteral("tovik::") + iconName);
}

bool isInternalUrl(const QString& url)
{
    return url.startsWith(QLatin1String("::"));
}

// The first registered class that the window is or derives from decides the variant's type, so a
// derived class must be registered ahead of its base to keep its own type. Null or no match gives
// an invalid variant.
QVariant kitWindowToVariant(KitWindow* window)
{
    for (const KitClasses::WindowClass& entry : KitClasses::windows()) {
        if (window && entry.metaObject->cast(window))
            return entry.toVariant(window);
    }
    return QVariant();
}

KitWindow* kitWindowFromVariant(const QVariant& value)
{
    return qobject_cast<KitWindow*>(castToRegistered(objectOf(value), KitClasses::windows()));
}

// Groups are of one class, so no list is searched. Null gives an invalid variant instead of one
// holding a null pointer.
QVariant kitGroupToVariant(KitGroup* group)
{
    return group ? QVariant::fromValue(group) : QVariant();
}

KitGroup* kitGroupFromVariant(const QVariant& value)
{
    return qobject_cast<KitGroup*>(objectOf(value));
}

QVariant kitDockToVariant(KitDock* dock)
{
    return dock ? QVariant::fromValue(dock) : QVariant();
}

KitDock* kitDockFromVariant(const QVariant& value)
{
    return qobject_cast<KitDock*>(objectOf(value));
}

QVariant kitPaneToVariant(KitPane* pane)
{
    for (const KitClasses::PaneClass& entry : KitClasses::panes()) {
        if (pane && entry.metaObject->cast(pane))
            return entry.toVariant(pane);
    }
    return QVariant();
}

KitPane* kitPaneFromVariant(const QVariant& value)
{
    return qobject_cast<KitPane*>(castToRegistered(objectOf(value), KitClasses::panes()));
}

// The widget is what gets matched, since the registered meta-object describes the QWidget side of
// the class; toVariant then starts from the KitView side.
QVariant kitViewToVariant(KitView* view)
{
    QWidget* widget = view ? view->widget() : nullptr;
    for (const KitClasses::ViewClass& entry : KitClasses::views()) {
        if (widget && entry.metaObject->cast(widget))
            return entry.toVariant(view);
    }
    return QVariant();
}

KitView* kitViewFromVariant(const QVariant& value)
{
    // The dynamic_cast crosses from the QObject side of the view's class to its KitView side.
    return dynamic_cast<KitView*>(castToRegistered(objectOf(value), KitClasses::views()));
}
