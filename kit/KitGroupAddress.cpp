/*
 * Ties a view group to the address bars among its child widgets. In one direction it gives the
 * bars the current view's address and button state; in the other it turns typed addresses, clicks
 * and hovers into views to load, lists to open or shell actions. The bars are searched for on each
 * call and report back through the listener set by connectAddressBars. Steps that load, open or
 * focus a view from a bar's callback mostly wait on a zero timer, so that the callback has
 * returned before the views change.
 */
#include "kit/KitGroup.h"

#include "app/CKitConfig.h"
#include "kit/KitFactory.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/ShellFolder.h"
#include "widgets/PopupWidget.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMetaEnum>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>

namespace {

// Free functions have no tr() of their own, so the context is named here; it has to match the one
// in the QT_TRANSLATE_NOOP entries below.
QString groupText(const char* text)
{
    return QCoreApplication::translate("KitGroup", text);
}

// The noun of a kit in the bar's tool tips.
QString kitNoun(KitKind kit)
{
    switch (kit) {
    case KitKind::Editor: return groupText("file");
    case KitKind::Terminal: return groupText("session");
    // The empty noun makes showAddressButtonToolTip show nothing in such a kit.
    case KitKind::Other: break;
    }
    return QString();
}

// The place in the list is compared with KitAddressBar's button constants, so the order must
// follow that enum. An unknown or missing "type" property gives -1.
int buttonTypeOf(const QObject* button)
{
    static const QStringList names = {"ChevronButton", "TextButton",   "ArrowButton",    "EditorButton",
                                      "TerminalButton", "FilerButton", "PropertyButton", "MagicButton"};
    return names.indexOf(button->property("type").toString());
}

// The index goes to onMagicButton and also picks the tool tip's words, so the three orders belong
// together: "ReloadState" gives 1, an unknown state -1.
int magicStateOf(const QObject* button)
{
    static const QStringList names = {"GotoState", "ReloadState", "StopState"};
    return names.indexOf(button->property("state").toString());
}

} // namespace

// A group without a window or config counts as Other, for which the functions below offer no
// crumbs, lists or tool tips.
KitKind KitGroup::kitKind() const
{
    KitWindow* window = kitWindow();
    CKitConfig* config = window ? window->kitConfig() : nullptr;
    return config ? config->kitKind() : KitKind::Other;
}

QList<KitAddressBar*> KitGroup::addressBars() const
{
    QList<KitAddressBar*> bars;
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (auto* bar = dynamic_cast<KitAddressBar*>(widget))
            bars.append(bar);
    }
    return bars;
}

void KitGroup::connectAddressBars()
{
    for (KitAddressBar* bar : addressBars())
        bar->setListener(this);
}

// Without a view the bars are emptied and left open for typing; in an Other kit with a view they
// stay as they are.
void KitGroup::updatePathCrumbs()
{
    const KitKind kit = kitKind();
    KitView* view = currentView(false);
    for (KitAddressBar* bar : addressBars()) {
        if (!view) {
            bar->setPathText(QString(), QRegularExpression());
            bar->setEditing(true);
        } else if (kit == KitKind::Editor) {
            // A run of colons and slashes is one match: in "C:\dir/a.txt" the pattern finds ":\"
            // and then "/".
            static const QRegularExpression separators(QStringLiteral("[:/\\\\]+"));
            bar->setPathText(view->displayUrl(), separators);
        } else if (kit == KitKind::Terminal) {
            static const QRegularExpression separators(
                QStringLiteral("(://|\\?|/|%1)+").arg(QRegularExpression::escape(QStringLiteral(">"))));
            bar->setUrlText(view->displayUrl(), separators);
        }
    }
}

// A null bar updates all of them. Reload is the state where there is no view or the kit is Other;
// "edited" matters only for a terminal view in the Error state.
void KitGroup::updateAddressBar(KitAddressBar* only, bool edited)
{
    const KitKind kit = kitKind();
    for (KitAddressBar* bar : addressBars()) {
        if (only && bar != only)
            continue;
        KitAddressBar::MagicButtonState state = KitAddressBar::ReloadState;
        if (KitView* view = currentView(true)) {
            if (kit == KitKind::Editor) {
                // Text that differs from the view's url offers to go there; the same text offers a
                // reload, or a stop while the view still loads.
                if (bar->text() == view->url())
                    state = view->isLoaded() ? KitAddressBar::ReloadState : KitAddressBar::StopState;
                else
                    state = KitAddressBar::GotoState;
            } else if (kit == KitKind::Terminal) {
                // A failed session offers a reload until the address is edited. Otherwise the
                // typed text plays no part: a loaded session offers Go to, one still loading
                // offers Stop.
                if (view->state() == QLatin1String("Error"))
                    state = edited ? KitAddressBar::GotoState : KitAddressBar::ReloadState;
                else
                    state = view->isLoaded() ? KitAddressBar::GotoState : KitAddressBar::StopState;
            }
        }
        bar->setMagicButtonState(state);
    }
}

void KitGroup::addressTextEdited(KitAddressBar* bar, const QString&)
{
    QPointer<KitGroup> self(this);
    // The bar can be gone when the timer fires, so its address is first compared with those of the
    // bars still present and used only on a match.
    QTimer::singleShot(0, this, [self, bar] {
        if (!self || !self->addressBars().contains(bar))
            return;
        bar->showCompletions();
        self->updateAddressBar(bar, true);
    });
}

void KitGroup::addressCommitted(KitAddressBar*, const QString& text)
{
    // Blanks around a typed address are slips, unless they belong to the name
    // of a file that is there ("notes.txt ").
    const QString url = QFileInfo::exists(text) ? text : text.trimmed();
    QTimer::singleShot(0, this, [this, url] { openAddressUrl(url); });
}

void KitGroup::addressFocusViewRequested(KitAddressBar*)
{
    QTimer::singleShot(0, this, [this] { focusViewFromAddressBar(); });
}

void KitGroup::focusViewFromAddressBar()
{
    KitView* view = currentView(true);
    if (KitGroup* holder = view ? view->kitGroup() : nullptr)
        holder->setCurrentView(view);
}

// Loads the address into the current view if that one is free to take it, and otherwise asks the
// window to open a view after it. An empty address does nothing.
void KitGroup::openAddressUrl(const QString& url)
{
    KitWindow* window = kitWindow();
    if (url.isEmpty() || !window)
        return;
    const KitKind kit = kitKind();
    KitView* view = currentView(true);
    // A result url needs a result view, and a result view loads no address.
    if (view && !isInternalUrl(url) && !view->isResultView()) {
        // An editor view is taken over only when it is blank and no view in the window shows the
        // url yet; a terminal view only while it is not loaded, so a running session is not
        // replaced.
        const bool intoView =
            (kit == KitKind::Editor && view->isBlank() && !window->findView(kitNameOf(KitKind::Editor), url)) ||
            (kit == KitKind::Terminal && !view->isLoaded());
        if (intoView) {
            view->load(url);
            view->activate();
            return;
        }
    }
    // The window is looked up again when the timer fires, since the group may have left it by
    // then.
    QTimer::singleShot(0, this, [this, url] {
        if (KitWindow* w = kitWindow())
            w->openView(url, true, QStringLiteral("After"), this);
    });
}

// An entry without data gives an empty string, which openAddressUrl ignores.
void KitGroup::onAddressMenuTriggered(QAction* action)
{
    openAddressUrl(action->data().toString());
}

void KitGroup::openAddressMenu(KitAddressBar* bar, QObject* button, const QString& text)
{
    const KitKind kit = kitKind();
    QMenu* menu = nullptr;
    if (kit == KitKind::Editor)
        menu = bar->folderMenu(button, text);
    else if (kit == KitKind::Terminal)
        menu = bar->sessionMenu(button, text);
    if (!menu)
        return;
    // Opened by a click or by hovering from an open list, a chosen entry opens.
    connect(menu, &QMenu::triggered, this, &KitGroup::onAddressMenuTriggered);
    // Shown only after the signal is connected, so that no choice is missed.
    bar->showMenu();
}

void KitGroup::addressButtonClicked(KitAddressBar* bar, QObject* button, int type, const QString& text)
{
    switch (type) {
    case KitAddressBar::ChevronButton:
    case KitAddressBar::TextButton:
    case KitAddressBar::ArrowButton:
        if (button && KitAddressBar::openMenuButton() == button) {
            // A second click on the same segment closes its list.
            if (QMenu* open = KitAddressBar::openMenu())
                open->deleteLater();
            // deleteLater keeps the menu until the event loop runs. Both shared slots are cleared
            // now, or the next hover or click would still take the list for an open one.
            KitAddressBar::openMenu() = nullptr;
            KitAddressBar::openMenuButton() = nullptr;
            return;
        }
        openAddressMenu(bar, button, text);
        return;
    case KitAddressBar::TerminalButton:
        ShellFolder::openCommandPrompt(text);
        return;
    case KitAddressBar::FilerButton:
        ShellFolder::showInFileManager(text);
        return;
    case KitAddressBar::PropertyButton:
        showPropertyPopup(button);
        return;
    case KitAddressBar::MagicButton: {
        KitView* view = currentView(true);
        if (!view || !button)
            return;
        // The state is read at the click, because the button may show another one when the timer
        // fires. The view's widget is the timer's context, so the call is dropped if that widget
        // is destroyed first.
        const int state = magicStateOf(button);
        QTimer::singleShot(0, view->widget(), [view, state] { view->onMagicButton(state); });
        return;
    }
    default:
        return;
    }
}

void KitGroup::showPropertyPopup(QObject* button)
{
    KitView* view = currentView(true);
    auto* anchor = qobject_cast<QWidget*>(button);
    if (!view || !anchor)
        return;
    auto* push = qobject_cast<QPushButton*>(anchor);
    // The click has already flipped a checkable button, so unchecked here means that the popup is
    // to close. It is found among the direct children because it was created with the button as
    // its parent.
    if (push && push->isCheckable() && !push->isChecked()) {
        for (PopupWidget* popup : anchor->findChildren<PopupWidget*>(QString(), Qt::FindDirectChildrenOnly))
            popup->deleteLater();
        return;
    }
    auto* popup = new PopupWidget(anchor);
    popup->setObjectName(QStringLiteral("PropertyPopup"));
    popup->setWidget(view->createPropertyWidget());
    popup->showAt(PopupWidget::LeftEdgesAligned, PopupWidget::Below);
}

// Hovering opens nothing by itself: only while a list is visible does it move on to the segment
// under the mouse.
void KitGroup::addressButtonHovered(KitAddressBar* bar, QObject* button, int type, const QString& text)
{
    QMenu* open = KitAddressBar::openMenu();
    if (!open || !open->isVisible() || KitAddressBar::openMenuButton() == button)
        return;
    if (type == KitAddressBar::ChevronButton || type == KitAddressBar::TextButton ||
        type == KitAddressBar::ArrowButton)
        openAddressMenu(bar, button, text);
}

void KitGroup::focusAddressBar()
{
    const QList<KitAddressBar*> bars = addressBars();
    if (bars.isEmpty())
        return;
    bars.first()->setEditing(true);
    bars.first()->barWidget()->setFocus(Qt::ShortcutFocusReason);
}

// Returns true only when a tip was shown. The event has to be a QHelpEvent, as the position is
// read from it through a plain cast.
bool KitGroup::showAddressButtonToolTip(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !button->property("type").isValid())
        return false;
    const QString noun = kitNoun(kitKind());
    if (noun.isEmpty() || addressBars().isEmpty())
        return false;
    QString tip;
    switch (buttonTypeOf(button)) {
    case KitAddressBar::EditorButton:
        tip = groupText("Show in %1").arg(groupText("editor"));
        break;
    case KitAddressBar::TerminalButton:
        tip = groupText("Show in %1").arg(groupText("terminal"));
        break;
    case KitAddressBar::FilerButton:
        tip = groupText("Show in %1").arg(groupText("filer"));
        break;
    case KitAddressBar::PropertyButton:
        tip = groupText("Show current %1 property").arg(noun);
        break;
    case KitAddressBar::MagicButton: {
        static const char* const words[] = {QT_TRANSLATE_NOOP("KitGroup", "Go to"),
                                            QT_TRANSLATE_NOOP("KitGroup", "Reload"),
                                            QT_TRANSLATE_NOOP("KitGroup", "Stop loading")};
        // In an editor kit, state 2 gives "Stop loading this file"; -1 leaves the tip empty, and
        // nothing is shown.
        const int state = magicStateOf(button);
        if (state >= 0)
            tip = groupText("%1 this %2").arg(groupText(words[state]), noun);
        break;
    }
    default:
        break;
    }
    if (tip.isEmpty())
        return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, button);
    return true;
}
