/*
 * Connects the bread crumb bar to its listener and offers completions for the address being typed.
 * Signals of the base class are passed on to the listener, if there is one. A request for
 * completions builds a fresh model from the text, the current kit window and a folder listing that
 * may still be filling; the listing's updates then refresh the open list or bring up one that had
 * been empty. Choosing an entry either commits an address or switches to an existing view.
 */
#include "filer/AddressBar.h"

#include "filer/AddressListModel.h"
#include "filer/BreadEdit.h"
#include "filer/BreadMenu.h"
#include "app/CKitConfig.h"
#include "filer/FolderListing.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "app/SuperApplication.h"
#include "widgets/Completer.h"
#include "widgets/ListView.h"

#include <QKeyEvent>
#include <QTimer>
#include <QToolBar>

AddressBar::AddressBar(QWidget* parent)
    : BreadCrumb(parent)
{
    setObjectName(QStringLiteral("AddressBar"));
    listing_ = new FolderListing(this);
    // A big folder streams in over seconds: an open list is rebuilt a few
    // times a second, not at every batch, since each rebuild scores every
    // entry listed so far.
    relistTimer_ = new QTimer(this);
    // The timer fires once and is started only while it is not running. Updates at 0, 100 and 200
    // ms so lead to one rebuild at 250 ms; restarting it each time would put the rebuild off for
    // as long as entries keep coming.
    relistTimer_->setSingleShot(true);
    relistTimer_->setInterval(250);
    connect(relistTimer_, &QTimer::timeout, this, [this] {
        if (completer() && completer()->isVisible())
            showCompletion();
    });
    // More of a folder arrived: bring the list up when it was asked for
    // before the folder had any entries and the text still asks for the
    // same; else refresh the open list.
    connect(listing_, &FolderListing::updated, this, [this] {
        if (awaitingListing_ && edit()->isEditing() && text() == awaitedText_)
            showCompletion();
        else if (completer() && completer()->isVisible() && !relistTimer_->isActive())
            relistTimer_->start();
    });
    connect(this, &BreadCrumb::completerRequested, this, [this](bool visible) {
        if (visible) {
            showCompletion();
        } else {
            // Without this the next batch of entries would open the list again after it was
            // dismissed.
            awaitingListing_ = false;
            hideCompleter();
        }
    });
    connect(this, &BreadCrumb::buttonClicked, this, [this](QObject* button, BreadCrumb::ButtonType type, const QString& text) {
        // The listener is looked up at each signal, so it may be set or replaced after
        // construction. With none set the signal is dropped.
        if (listener_)
            listener_->addressButtonClicked(this, button, type, text);
    });
    connect(this, &BreadCrumb::buttonHovered, this, [this](QObject* button, BreadCrumb::ButtonType type, const QString& text) {
        if (listener_)
            listener_->addressButtonHovered(this, button, type, text);
    });
    connect(this, &BreadCrumb::committed, this, [this](const QString& text) {
        // Cleared before the listener acts, so that entries arriving late don't open a list for an
        // address already committed.
        awaitingListing_ = false;
        if (listener_)
            listener_->addressCommitted(this, text);
    });
    connect(this, &BreadCrumb::textEdited, this, [this](const QString& text) {
        if (listener_)
            listener_->addressTextEdited(this, text);
    });
    connect(this, &AddressBar::focusViewRequest, this, [this] {
        if (listener_)
            listener_->addressFocusViewRequested(this);
    });
}

// Keeps the bare pointer, and nothing here deletes the listener. It has to stay alive as long as
// it is set; null ends the forwarding.
void AddressBar::setListener(KitAddressBarListener* listener)
{
    listener_ = listener;
}

void AddressBar::setEditing(bool editing)
{
    edit()->setEditing(editing);
}

void AddressBar::setPathText(const QString& text, const QRegularExpression&)
{
    // A local path splits by this platform's rule, whatever the group guesses.
    setLocalPath(text);
}

void AddressBar::setUrlText(const QString& text, const QRegularExpression& separator)
{
    edit()->setAddressKind(BreadEdit::UrlAddress);
    setAddress(text, separator);
    edit()->markImportant(true);
}

void AddressBar::setMagicButtonState(KitAddressBar::MagicButtonState state)
{
    // The value is carried over as a number, so both enums have to keep the same order. The same
    // holds for the button types in showKitButton.
    BreadCrumb::setMagicButtonState(static_cast<BreadCrumb::MagicButtonState>(state));
}

void AddressBar::showKitButton(KitAddressBar::ButtonType type, bool separator)
{
    BreadCrumb::showKitButton(static_cast<BreadCrumb::ButtonType>(type), separator);
}

QMenu* AddressBar::folderMenu(QObject* button, const QString& path)
{
    return fillFolderMenu(button, path);
}

QMenu* AddressBar::sessionMenu(QObject* button, const QString& group)
{
    return fillSessionMenu(button, group);
}

void AddressBar::showCompletion()
{
    AddressListModel* model = createCompletionModel();
    // Stays empty when the bar is in no tool bar. Otherwise it starts at the tool bar's lower left
    // corner in screen coordinates and has the tool bar's size.
    QRect rect;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* bar = qobject_cast<QToolBar*>(up)) {
            rect = QRect(bar->mapToGlobal(QPoint(0, bar->height())), bar->size());
            break;
        }
    }
    showCompleter(rect, model);
    // An empty result may just mean that the folder is still being read. The flag and the text let
    // the listing's update handler try again, but not once the text has changed.
    awaitingListing_ = model->rowCount() == 0;
    awaitedText_ = text();
    if (model->rowCount() == 0)
        delete model;
}

AddressListModel* AddressBar::createCompletionModel()
{
    KitWindow* window = nullptr;
    // Either cast may give null, for another kind of application or active window. The model is
    // then built without a kit window.
    auto* application = qobject_cast<SuperApplication*>(qApp);
    if (auto* main = dynamic_cast<MainWindow*>(application ? application->activeWindow() : nullptr)) {
        window = main->currentKit(true);
        // Comes before the window's configuration is read below and before the window is handed to
        // the item builder.
        if (window)
            window->initialize();
    }
    KitGroup* group = nullptr;
    // Walks up from the bar and stops at the nearest group; null if it is in none.
    for (QWidget* up = parentWidget(); up && !group; up = up->parentWidget())
        group = qobject_cast<KitGroup*>(up);
    const KitKind kit = window && window->kitConfig() ? window->kitConfig()->kitKind() : KitKind::Other;
    auto* model = new AddressListModel(kit, this);
    // release() gives up the builder's ownership, so the items are the model's concern from here
    // on.
    model->setItems(buildAddressItems(text(), window, group, listing_).release());
    return model;
}

bool AddressBar::isSuggestion(const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    // A range check, so it depends on the order of the kinds in AddressListModel: a new kind
    // placed between these two counts as a suggestion.
    const QVariant kind = index.data(AddressListModel::KindRole);
    return kind.isValid() && kind.toInt() >= AddressListModel::DiskItem &&
        kind.toInt() <= AddressListModel::RecentSessionItem;
}

void AddressBar::onCompleterActivated(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QVariant target = index.data(AddressListModel::TargetRole);
    // A text target takes the same way as an address entered by hand, through the committed
    // signal. Any other target is tried as the widget of a view.
    if (target.userType() == QMetaType::QString) {
        emit committed(target.toString());
        return;
    }
    if (auto* view = dynamic_cast<KitView*>(AddressListModel::viewWidgetOf(target))) {
        // The switch waits until the current event is done, and the view may be closed by then.
        // The guarded pointer turns null in that case, the cast gives null and nothing happens. If
        // the bar itself is gone, the timer's function does not run.
        const QPointer<QWidget> widget(view->widget());
        QTimer::singleShot(0, this, [widget] {
            if (auto* live = dynamic_cast<KitView*>(widget.data())) {
                if (KitGroup* group = live->kitGroup())
                    group->setCurrentView(live);
            }
        });
    }
}

void AddressBar::takeSuggestionText(const QModelIndex& index)
{
    edit()->setText(index.data(Qt::DisplayRole).toString());
    edit()->setEditing(true);
    // The cursor goes to the end, so that typing extends the suggestion.
    edit()->setCursorPosition(edit()->text().size());
}

void AddressBar::onCompleterHighlighted(const QModelIndex& index)
{
    // Entries of other kinds leave the typed text as it is.
    if (isSuggestion(index))
        takeSuggestionText(index);
}

void AddressBar::onCompleterTabPressed(const QModelIndex& index)
{
    if (!isSuggestion(index))
        return;
    // With /us typed and /usr selected, Tab first puts /usr into the field; pressed again, when
    // text and entry are equal, it moves on to the next entry.
    if (index.data(Qt::DisplayRole).toString() == text() && completer())
        completer()->selectNext();
    else
        takeSuggestionText(index);
}

void AddressBar::keyPressEvent(QKeyEvent* event)
{
    // Escape with a modifier goes to the base class. Plain Escape is accepted here, and the signal
    // reaches the listener through the connection made in the constructor.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit focusViewRequest();
        event->accept();
        return;
    }
    BreadCrumb::keyPressEvent(event);
}
