/*
 * Key events reach the window through its event filter: a press is packed into one 16-bit unit and
 * offered to the main window's action engine, while a shortcut override decides whether a view
 * keeps the key from window shortcuts. Focus changes record the last text, announce the views that
 * lose and gain focus, and compare the active view on a later turn of the event loop. Removing a
 * view compares it at once and defers the check for an emptied group. Closing asks the loaded
 * views before it writes the history.
 */
#include "app/SuperApplication.h"
#include "kit/KitWindow.h"

#include "app/CKitConfig.h"
#include "kit/ActionEngine.h"
#include "kit/KitDock.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "text/widgets/TextView.h"
#include "widgets/Splitter.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QToolButton>

namespace {

// A list under the line edit's parent takes Alt with a digit for its rows.
bool isAltDigitForList(QObject* watched, const QKeyEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    QWidget* parent = edit ? edit->parentWidget() : nullptr;
    if (!parent || event->key() < Qt::Key_0 || event->key() > Qt::Key_9)
        return false;
    for (QAbstractItemView* list : parent->findChildren<QAbstractItemView*>()) {
        if (list->property("altDigitSelection").toBool())
            return true;
    }
    return false;
}

} // namespace

// The object itself counts, so a focused child of a text leads to that text. Null gives null.
TextView* findTextView(const QObject* object)
{
    for (QObject* o = const_cast<QObject*>(object); o; o = o->parent()) {
        if (auto* view = qobject_cast<TextView*>(o))
            return view;
    }
    return nullptr;
}

bool KitWindow::isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

// Returns 0 when the key has no unit. Plain typing gives the character, so a gives 0x61; other
// keys carry the modifiers in the high byte, so Ctrl+P gives 0x0450 and Shift+F1 gives 0x0330.
uint16_t KitWindow::keyUnit(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // Shift+Tab arrives as Backtab and becomes 0x0301. Key_Cancel has a bit in the middle bytes,
    // so without its replacement the range test further down would drop it.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    } else if (key == Qt::Key_Enter) {
        key = Qt::Key_Return;
    } else if (key == Qt::Key_Cancel) {
        key = Qt::Key_Pause;
    }
    // Left in, the keypad bit would fail the plain typing test and give Ctrl with a keypad digit
    // another unit than the same digit on the main row.
    modifiers &= ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const bool oneCharacter = text.size() == 1;
    const ushort character = oneCharacter ? text.at(0).unicode() : 0;
    // With Shift and another modifier a symbol key counts as the character it
    // types (Ctrl+Shift+1 as Ctrl+!). A letter counts as itself in either case:
    // keys that come faster than the window system follows the modifiers bring
    // the text of a letter without its Shift, and Ctrl+Shift+P would have been
    // read as another key than the one the key map binds.
    if ((modifiers & Qt::ShiftModifier) && (modifiers & ~Qt::ShiftModifier) && oneCharacter && character >= 0x20 &&
        character <= 0xFE && key < 0xFF)
        key = QChar(character).toUpper().unicode() == key ? key : character;
    // Return brings text too, but its code lies above 0xFF, so it goes on to the packing below.
    if (oneCharacter && key < 0xFF && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier))
        return character;
    // Cut to its low byte, such a key would collide with another: 0x0416 would pass for 0x16.
    if (key == 0 || key == Qt::Key_unknown || (key & 0x00FFFF00) != 0)
        return 0;
    // Special keys use bit 0x01 of the top byte and modifiers start at 0x02, so both fit in one
    // byte. Ctrl+Shift+1 that typed ! gives 0x0621.
    const uint32_t high = (uint32_t(key) >> 24) | (uint32_t(modifiers) >> 24);
    return uint16_t(((high & 0xFF) << 8) | (key & 0xFF));
}

// With focusForm the focused widget decides; without it the current view's text adds its mode to
// WidgetMode, focused or not.
Tovik::KeyModes KitWindow::keyModes(bool focusForm) const
{
    if (focusForm) {
        TextView* text = findTextView(focusWidget());
        // Focus on a child inside the text, such as an input field, counts as WidgetMode.
        if (text && text->hasFocus())
            return Tovik::KeyModes(text->keyMode());
        return Tovik::WidgetMode;
    }
    Tovik::KeyModes modes = Tovik::WidgetMode;
    KitView* view = currentView();
    if (auto* text = view ? qobject_cast<TextView*>(view->widget()) : nullptr)
        modes |= text->keyMode();
    return modes;
}

bool KitWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return filterKeyPress(watched, static_cast<QKeyEvent*>(event));
    case QEvent::ShortcutOverride:
        return filterShortcutOverride(watched, static_cast<QKeyEvent*>(event));
    // The tip is renewed first, then the event goes on to the base filter.
    case QEvent::ToolTip:
        if (watched->objectName() == QLatin1String("FocusModeButton"))
            showFocusModeToolTip(watched);
        break;
    default:
        break;
    }
    return AbstractKitWindow::eventFilter(watched, event);
}

// True consumes the key. Modifier keys leave before the engine is called, so pressing Ctrl for the
// next key of a sequence does not touch pendingKeys_.
bool KitWindow::filterKeyPress(QObject*, QKeyEvent* event)
{
    if (isModifierKey(event->key()))
        return false;
    const uint16_t unit = keyUnit(event->key(), event->modifiers(), event->text());
    if (unit == 0)
        return false;
    auto* main = qobject_cast<MainWindow*>(mainWindowOf(this));
    ActionEngine* engine = main ? main->actionEngine() : nullptr;
    if (!engine || !engine->handleKeyPress(unit, keyModes(true), pendingKeys_))
        return false;
    event->accept();
    return true;
}

// Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
// triggering a shortcut.
bool KitWindow::filterShortcutOverride(QObject* watched, QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (modifiers == Qt::AltModifier && isAltDigitForList(watched, event)) {
        event->accept();
        return true;
    }
    bool keepsKeys = false;
    // A view that allows the shortcut does not end the walk, as a view further out may still
    // refuse it.
    for (auto* widget = qobject_cast<QWidget*>(watched); widget; widget = widget->parentWidget()) {
        if (auto* view = dynamic_cast<KitView*>(widget)) {
            if (!view->allowsWindowShortcuts(event)) {
                keepsKeys = true;
                break;
            }
        }
        if (widget->isWindow())
            return false;
    }
    if (!keepsKeys)
        return false;
    // A view that keeps its keys still gives up the menu bar's mnemonics: with an entry &File,
    // Alt+F opens the menu.
    if (modifiers == Qt::AltModifier) {
        if (QMenuBar* bar = qobject_cast<QMenuBar*>(menuWidget())) {
            const QKeySequence pressed(event->key() | Qt::ALT);
            for (QAction* action : bar->actions()) {
                if (QKeySequence::mnemonic(action->text()) == pressed)
                    return false;
            }
        }
    }
    event->accept();
    return true;
}

void KitWindow::showFocusModeToolTip(QObject* watched)
{
    auto* main = qobject_cast<MainWindow*>(mainWindowOf(this));
    ActionEngine* engine = main ? main->actionEngine() : nullptr;
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!engine || !button)
        return;
    QAction* action = engine->findOrCreateAction("Window.ToggleFocusMode");
    // The keys depend on the mode of the focused widget, so they are looked up again for each tip.
    const QString keys = main->shortcutTextOf(action, keyModes(true));
    if (!keys.isEmpty())
        button->setToolTip(QStringLiteral("%1 (%2)").arg(button->text(), keys));
}

void KitWindow::closeEvent(QCloseEvent* event)
{
    // A window still waiting for its initialization closes with no questions and writes no
    // history.
    if (pendingInitialization_) {
        event->accept();
        return;
    }
    // Views that share a config are asked about once: two views of one document bring one
    // question.
    QSet<SharedConfig*> asked;
    for (KitView* view : findViews(QString(), false)) {
        if (asked.contains(view->config()))
            continue;
        if (!view->isPending() && !view->confirmClose()) {
            event->ignore();
            return;
        }
        asked.insert(view->config());
    }
    // One refusal has returned by now, so the history is written just for a window that does
    // close.
    if (CKitConfig* config = kitConfig())
        config->writeHistory();
    event->accept();
}

// Null also when the text is hidden, for instance on a tab in the background.
TextView* KitWindow::lastFocusedText() const
{
    return lastFocusedText_ && lastFocusedText_->isVisible() ? lastFocusedText_.data() : nullptr;
}

// Focus on anything but a text of this window leaves the memory as it is, so the last text
// survives a click on a button.
void KitWindow::noteFocusedText(QWidget* focus)
{
    TextView* text = findTextView(focus);
    if (text && findKitWindow(text) == this)
        lastFocusedText_ = text;
}

void KitWindow::noteSearchTarget(const QWidget* bar)
{
    QWidget* focus = focusWidget();
    // Focus already in the bar keeps the earlier target; going on could replace it with the
    // current view's text.
    if (bar && bar->isAncestorOf(focus))
        return;
    if (findTextView(focus)) {
        noteFocusedText(focus);
        return;
    }
    if (KitView* view = currentView())
        noteFocusedText(view->widget());
}

void KitWindow::onFocusChanged(QWidget* old, QWidget* now)
{
    noteFocusedText(now);
    if (KitView* view = kitViewOf(old))
        Q_EMIT viewLostFocus(kitViewToVariant(view));
    if (KitView* view = kitViewOf(now))
        Q_EMIT viewGotFocus(kitViewToVariant(view));
    // The widget may be destroyed before the timer fires, hence the guarded pointer. The active
    // view is worked out from the focus, so it is read after the change has settled.
    QPointer<QWidget> focus(now);
    QTimer::singleShot(0, this, [this, focus] {
        updateActiveView();
        if (focus && isAncestorOf(focus))
            refreshStatusMessage(QString(), Tovik::NormalMessage);
    });
}

void KitWindow::updateActiveView()
{
    KitView* view = currentView();
    if (view == lastActivatedView_)
        return;
    // Stored before the signal, so a slot that leads back here finds no change and the signal does
    // not repeat.
    lastActivatedView_ = view;
    Q_EMIT viewActivated(kitViewToVariant(view));
}

void KitWindow::onViewRemoved(const QVariant&, const QVariant& group)
{
    if (KitGroup* emptied = kitGroupFromVariant(group)) {
        // Emptiness is tested when the timer fires, so a group that has received another view by
        // then stays.
        QPointer<KitGroup> guard(emptied);
        QTimer::singleShot(0, this, [this, guard] { closeGroupIfEmpty(guard); });
    }
    updateActiveView();
}

void KitWindow::closeGroupIfEmpty(KitGroup* group)
{
    if (!group || group->count() > 0)
        return;
    // The group may have moved to another window since the timer was set; its present holder
    // closes it.
    KitWindow* holder = findKitWindow(group);
    if (!holder)
        return;
    holder->closeGroup(group);
    if (findViews(QString(), false).isEmpty()) {
        if (AbstractMainWindow* main = mainWindowOf(this))
            main->setWindowTitle(QString());
    }
}

// Works just as a slot, because sender() tells which splitter the index belongs to.
void KitWindow::refillEmptySplitter(int index)
{
    auto* splitter = qobject_cast<Splitter*>(sender());
    auto* empty = splitter ? qobject_cast<QSplitter*>(splitter->widget(index)) : nullptr;
    if (!empty || empty->count() > 0)
        return;
    const bool bottom = empty == bottomSplitter_ || bottomSplitter_->isAncestorOf(empty);
    if (KitDock* dock = createKitDock(this, bottom))
        empty->addWidget(dock);
}
