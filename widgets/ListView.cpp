/*
 * Shows a list that is driven from a text field which keeps the keyboard focus. In proxy mode a
 * text change leads to updateFilterString, which passes the text to the proxy and the delegate,
 * makes the first row current and lets the list and its parent take a new size; without a proxy
 * the text only changes the highlighting. Navigation keys typed in the field come back through
 * eventFilter. The prefix and the validator are read at each filtering, so a change to them shows
 * at the next one.
 */
#include "widgets/ListView.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>

#include "widgets/FuzzyMatcher.h"
#include "widgets/LineEdit.h"
#include "widgets/ListItemDelegate.h"
#include "widgets/ListModel.h"
#include "widgets/SortFilterProxyModel.h"

ListView::ListView(QWidget* parent, bool proxyMode) : QListView(parent), proxyMode_(proxyMode)
{
    delegate_ = new ListItemDelegate(this);
    setItemDelegate(delegate_);
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(QSize(icon, icon));

    viewport()->setAttribute(Qt::WA_StaticContents);
    setResizeMode(QListView::Adjust);
    // Rows are taken to be equally high: the view measures one and uses it for the rest, as
    // sizeHint does with row 0.
    setUniformItemSizes(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);

    visibleRows_ = 9;
    updateGeometry();
    adjustParent();

    connect(this, &QAbstractItemView::clicked, this, &QAbstractItemView::activated);

    if (proxyMode_) {
        proxy_ = new SortFilterProxyModel(this);
        proxy_->setDynamicSortFilter(false);
        setModel(proxy_);
        connect(proxy_, &QAbstractProxyModel::sourceModelChanged, this, &ListView::modelChanged);
    }
}

ListView::~ListView() = default;

void ListView::adjustParent()
{
    if (QWidget* owner = parentWidget())
        owner->adjustSize();
}

void ListView::setItemModel(QAbstractItemModel* newModel, bool deleteOld)
{
    // One repaint after the change, not one per step of it.
    setUpdatesEnabled(false);
    QTimer::singleShot(0, this, [this] { setUpdatesEnabled(true); });

    if (proxyMode_) {
        // deleteLater acts only once control is back in the event loop, so the proxy has switched
        // models by then.
        if (deleteOld && proxy_->sourceModel())
            proxy_->sourceModel()->deleteLater();
        proxy_->setSourceModel(newModel);
        clearSelection();
    } else {
        // setModel installs a new selection model and leaves the old one alive, so it is disposed
        // of here.
        if (QItemSelectionModel* old = selectionModel())
            old->deleteLater();
        if (deleteOld && model())
            model()->deleteLater();
        setModel(newModel);
        if (newModel && newModel->rowCount() > 0)
            setCurrentIndex(newModel->index(0, 0));
        QTimer::singleShot(0, this, [this] {
            updateGeometry();
            adjustParent();
        });
    }

    // The hints a ListModel carries replace what was set on the list before; other models leave
    // the settings alone.
    if (auto* list = qobject_cast<ListModel*>(newModel)) {
        if (list->subtitlePosition == 1 || list->subtitlePosition == 2)
            delegate_->setSubtitlePosition(list->subtitlePosition);
        viewport()->update();
        delegate_->setShowArrow(list->showArrow);
        delegate_->setShowCategory(list->showCategory);
        delegate_->setShowIcon(list->showIcon);
        delegate_->setShowSubtitle(list->showSubtitle);
        delegate_->setShowTip(list->showTip);
        viewport()->update();
        if (filterEdit_) {
            filterEdit_->setPlaceholderText(list->placeholderText);
            updatePlaceholderProperty(filterEdit_);
        }
    }
}

void ListView::setFilterEdit(QLineEdit* edit, bool delay)
{
    if (edit != filterEdit_ && filterEdit_) {
        filterEdit_->removeEventFilter(this);
        if (focusProxy() == filterEdit_)
            setFocusProxy(nullptr);
    }
    filterEdit_ = edit;
    if (!edit)
        return;

    // Focus given to the list lands in the field, and the field's keys pass through eventFilter
    // first, so one can type and move the selection without changing focus.
    setFocusProxy(edit);
    edit->installEventFilter(this);
    if (delayTimer_) {
        delayTimer_->deleteLater();
        delayTimer_ = nullptr;
    }

    if (proxyMode_) {
        if (delay) {
            auto* timer = new QTimer(this);
            // Each change restarts the timer: with keys at 0, 200 and 400 ms the filter runs once,
            // at 700 ms.
            timer->setSingleShot(true);
            timer->setInterval(300);
            delayTimer_ = timer;
            connect(edit, &QLineEdit::textChanged, timer, qOverload<>(&QTimer::start));
            connect(timer, &QTimer::timeout, this, &ListView::updateFilterString);
        } else {
            connect(edit, &QLineEdit::textChanged, this, &ListView::updateFilterString);
        }
        return;
    }
    connect(edit, &QLineEdit::textChanged, delegate_, [this, edit] {
        delegate_->setFilterText(edit->text());
        viewport()->update();
    });
    // Text already in the field is highlighted at once; in proxy mode it waits for the next change
    // or a refreshFilter.
    delegate_->setFilterText(edit->text());
}

QString ListView::filterString() const
{
    if (!filterEdit_)
        return QString();
    QString text = filterEdit_->text();
    // With the prefix ">" the field text ">  open   file" filters by "open file".
    if (!filterPrefix_.isEmpty() && text.startsWith(filterPrefix_))
        text.remove(0, filterPrefix_.size());
    return text.simplified();
}

void ListView::updateFilterString()
{
    if (!proxyMode_) {
        // Nothing to filter: the model is shown as it is.
        emit filterFinished(model() ? model()->rowCount(rootIndex()) : 0);
        return;
    }
    QString text = filterFromEdit_ ? filterString() : QString();
    if (validator_ && !text.isEmpty()) {
        // The pattern has to cover the whole text: \d+ on "12a" captures 2 characters of 3, and
        // the filter text is then emptied.
        const QRegularExpressionMatch match = validator_->match(text);
        if (!match.hasMatch() || match.capturedLength(0) != text.size())
            text.clear();
    }
    proxy_->setFilterText(text);
    delegate_->setFilterText(text);
    viewport()->update();

    if (proxy_->rowCount() > 0 && visibleRows_ > 0) {
        // Ranking comes before the current row is set, since it may change which row is first.
        if (rankResults_)
            proxy_->rankRows(text.isEmpty() ? 3 : visibleRows_);
        setCurrentIndex(model()->index(0, 0));
    }
    updateGeometry();
    adjustParent();
    emit filterFinished(model()->rowCount());
}

void ListView::refreshFilter(bool clear)
{
    if (!filterEdit_)
        return;
    setUpdatesEnabled(false);
    // Runs once the caller is done, so a prefix and a validator changed in the same go are seen
    // together. The field is tested again because it may be gone by then.
    QTimer::singleShot(0, this, [this, clear] {
        if (clear && filterEdit_) {
            filterEdit_->clear();
            filterPrefix_.clear();
        }
        updateFilterString();
        setUpdatesEnabled(true);
    });
}

bool ListView::setFilterPrefix(const QString& prefix)
{
    if (prefix == filterPrefix_)
        return false;
    filterPrefix_ = prefix;
    return true;
}

// Takes ownership; null lets any text through.
void ListView::setValidator(QRegularExpression* validator)
{
    validator_.reset(validator);
}

void ListView::setVisibleRows(int rows)
{
    visibleRows_ = rows;
    updateGeometry();
    adjustParent();
}

void ListView::setAltShortcuts(bool on)
{
    if (on == altShortcuts_)
        return;
    altShortcuts_ = on;
    viewport()->update();
}

// The delegate and the proxy each hold a mode of their own and need the same one, or the marks
// would differ from what was matched.
void ListView::setMatchMode()
{
    delegate_->matcher()->setMode(FuzzyMatcher::FuzzyWordStart);
    if (proxy_)
        proxy_->setMatchMode(FuzzyMatcher::FuzzyWordStart);
}

void ListView::setIconPosition(int position)
{
    if (position != 1 && position != 2)
        return;
    delegate_->setIconPosition(position);
    viewport()->update();
}

void ListView::setSubtitlePosition(int position)
{
    if (position != 1 && position != 2)
        return;
    delegate_->setSubtitlePosition(position);
    viewport()->update();
}

void ListView::setShowArrow(bool show)
{
    delegate_->setShowArrow(show);
    viewport()->update();
}

void ListView::setShowCategory(bool show)
{
    delegate_->setShowCategory(show);
    viewport()->update();
}

void ListView::setShowIcon(bool show)
{
    delegate_->setShowIcon(show);
    viewport()->update();
}

void ListView::setShowSubtitle(bool show)
{
    delegate_->setShowSubtitle(show);
    viewport()->update();
}

void ListView::setShowTip(bool show)
{
    delegate_->setShowTip(show);
    viewport()->update();
}

bool ListView::singleLine() const
{
    return delegate_->singleLine();
}

void ListView::setSingleLine(bool singleLine)
{
    delegate_->setSingleLine(singleLine);
    style()->unpolish(this);
    style()->polish(this);
    viewport()->update();
}

void ListView::selectNext()
{
    setCurrentIndex(moveCursor(QAbstractItemView::MoveDown, Qt::NoModifier));
}

void ListView::selectPrevious()
{
    setCurrentIndex(moveCursor(QAbstractItemView::MoveUp, Qt::NoModifier));
}

bool ListView::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: a field that is being destroyed still sends events, and
    // comparing it with the guarded pointer would cast it to what it no longer is.
    if (event->type() != QEvent::KeyPress || !isVisible() || watched != filterEdit_)
        return QAbstractItemView::eventFilter(watched, event);

    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Up:
        setCurrentIndex(moveCursor(QAbstractItemView::MoveUp, Qt::NoModifier));
        break;
    case Qt::Key_Down:
        setCurrentIndex(moveCursor(QAbstractItemView::MoveDown, Qt::NoModifier));
        break;
    case Qt::Key_PageUp:
        setCurrentIndex(moveCursor(QAbstractItemView::MovePageUp, Qt::NoModifier));
        break;
    case Qt::Key_PageDown:
        setCurrentIndex(moveCursor(QAbstractItemView::MovePageDown, Qt::NoModifier));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit activated(currentIndex());
        break;
    default: {
        if (!altShortcuts_ || key->modifiers() != Qt::AltModifier || !model())
            return QAbstractItemView::eventFilter(watched, event);
        // Alt+3 gives row 2, and Alt+0 gives -1. With 9 visible rows and 4 in the model, Alt+5
        // gives row 4, which is out of range, and the key goes on to the field.
        const int row = key->key() - Qt::Key_1;
        if (row < 0 || row >= std::min(visibleRows_, model()->rowCount()))
            return QAbstractItemView::eventFilter(watched, event);
        emit activated(model()->index(row, 0));
        break;
    }
    }
    event->accept();
    return true;
}

QModelIndex ListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex moved = QListView::moveCursor(action, modifiers);
    // No movement means the edge was reached: Up from the first row goes to the last, Down from
    // the last to the first. The page keys stop at the edge.
    if (moved == currentIndex()) {
        if (action == QAbstractItemView::MoveUp)
            return QListView::moveCursor(QAbstractItemView::MoveEnd, modifiers);
        if (action == QAbstractItemView::MoveDown)
            return QListView::moveCursor(QAbstractItemView::MoveHome, modifiers);
    }
    return moved;
}

void ListView::setRootIndex(const QModelIndex& index)
{
    // The index belongs to the source model here; the proxy learns of it first, then the view gets
    // the mapped one.
    if (proxyMode_) {
        proxy_->setRootSourceIndex(index);
        QListView::setRootIndex(proxy_->mapFromSource(index));
        return;
    }
    QListView::setRootIndex(index);
}

QSize ListView::sizeHint() const
{
    if (!model())
        return QSize(-1, -1);
    // With 9 visible rows, 4 in the model, a row height of 24 and a frame of 1, the height is 24 *
    // 4 + 2 = 98; an empty list shrinks to its frame.
    const int rows = std::min(visibleRows_, model()->rowCount());
    return QSize(width(), sizeHintForRow(0) * rows + 2 * frameWidth());
}

QSize ListView::minimumSizeHint() const
{
    return QSize(width(), 0);
}
