/*
 * Keeps a proxy between the item model and the base tree: filterModel_ when one is set, else
 * proxy_. Filter text arrives from the bound edit in onFilterChanged(), is checked against the
 * optional expression, goes to the model in use and to the delegate, and then opens groups and
 * picks the current row. Keys pass both ways: eventFilter() takes steering keys from the edit, and
 * keyPressEvent() hands typed characters to it. Row painting is split between drawRow() and
 * drawBranches(), which share deferredBranchRect_.
 */
#include "widgets/TreeView.h"

#include "widgets/FilterEdit.h"
#include "widgets/SortFilterProxyModel.h"
#include "widgets/TreeItemDelegate.h"
#include "widgets/TreeViewFilterModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>

TreeView::TreeView(bool compact, QWidget* parent)
    : QTreeView(parent)
    , compact_(compact)
{
    setObjectName(QStringLiteral("TreeView"));
    delegate_ = new TreeItemDelegate(this);
    setItemDelegate(delegate_);
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(QSize(icon, icon));
    viewport()->setAttribute(Qt::WA_StaticContents);
    // The view then takes one row's height for all, which spares measuring the rest but leaves no
    // room for a taller row.
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (compact_) {
        setHeaderHidden(true);
        setTextElideMode(Qt::ElideNone);
        connect(this, &QTreeView::collapsed, this, &TreeView::scheduleColumnResize);
        connect(this, &QTreeView::expanded, this, &TreeView::scheduleColumnResize);
    } else {
        header()->setSectionResizeMode(QHeaderView::Interactive);
        header()->setFirstSectionMovable(true);
        header()->setStretchLastSection(true);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The indicator comes first because switching sorting on sorts at once by what the header
        // shows.
        header()->setSortIndicator(0, Qt::AscendingOrder);
        setSortingEnabled(true);
        setTextElideMode(Qt::ElideRight);
    }
    // setItemModel() and itemModel() use proxy_ without a null test; installing one here and
    // refusing null in setProxyModel() keeps that valid.
    setProxyModel(new SortFilterProxyModel(this));
}

TreeView::~TreeView() = default;

void TreeView::setProxyModel(SortFilterProxyModel* proxy)
{
    if (!proxy)
        return;
    QAbstractItemModel* source = nullptr;
    if (proxy_) {
        // Read while filterModel_ is still set: with a filter model in use the source hangs there,
        // and proxy_ has given it up.
        source = itemModel();
        proxy_->deleteLater();
    }
    filterModel_ = nullptr;
    proxy_ = proxy;
    proxy_->setDynamicSortFilter(false);
    proxy_->setSortCaseSensitivity(Qt::CaseInsensitive);
    if (source)
        proxy_->setSourceModel(source);
    QTreeView::setModel(proxy_);
    // Connected after the source is carried over, so that step is not announced. Queued, so
    // listeners run from the event loop once a later switch is complete.
    connect(proxy_, &QAbstractProxyModel::sourceModelChanged, this, &TreeView::modelChanged,
            Qt::QueuedConnection);
}

void TreeView::setFilterModel(TreeViewFilterModel* model)
{
    if (!model || model == filterModel_)
        return;
    QAbstractItemModel* source = itemModel();
    proxy_->setSourceModel(nullptr);
    filterModel_ = model;
    if (source)
        filterModel_->setSourceModel(source);
    QTreeView::setModel(filterModel_);
    connect(filterModel_, &QAbstractProxyModel::sourceModelChanged, this, &TreeView::modelChanged,
            Qt::QueuedConnection);
}

void TreeView::setItemModel(QAbstractItemModel* model)
{
    if (filterModel_)
        filterModel_->setSourceModel(model);
    else
        proxy_->setSourceModel(model);
    if (compact_)
        scheduleColumnResize();
}

QAbstractItemModel* TreeView::itemModel() const
{
    return filterModel_ ? filterModel_->sourceModel() : proxy_->sourceModel();
}

void TreeView::setFilterEdit(FilterEdit* filterEdit)
{
    if (filterEdit == filterEdit_)
        return;
    if (filterEdit_) {
        filterEdit_->disconnect(this);
        filterEdit_->removeEventFilter(this);
    }
    filterEdit_ = filterEdit;
    if (!filterEdit_)
        return;
    filterEdit_->installEventFilter(this);
    // Connected before the signal below, so the tree is already filtered when listeners of
    // filterChanged hear of the text.
    connect(filterEdit_, &FilterEdit::filterChanged, this, &TreeView::onFilterChanged);
    connect(filterEdit_, &FilterEdit::filterChanged, this, &TreeView::filterChanged);
}

void TreeView::setIconColumns(const QList<int>& columns)
{
    delegate_->setIconColumns(columns);
    viewport()->update();
}

void TreeView::setFilterRegularExpression(QRegularExpression* expression)
{
    // Takes ownership of the expression; null lifts the restriction. The text already in use is
    // not checked again until the filter next changes.
    filterRegularExpression_.reset(expression);
}

bool TreeView::singleLine() const
{
    return delegate_->singleLine();
}

void TreeView::setSingleLine(bool singleLine)
{
    delegate_->setSingleLine(singleLine);
    // singleLine is a property that style sheets can select on, so the style is applied afresh for
    // its rules to see the new value.
    style()->unpolish(this);
    style()->polish(this);
    viewport()->update();
}

// Each call restarts the 100 ms wait, so a burst gives one resize: calls at 0, 40 and 80 ms resize
// at 180. The timer calls the base version because a compact tree's own resizeColumnToContents()
// would only start the timer again.
void TreeView::scheduleColumnResize()
{
    if (!resizeTimer_) {
        resizeTimer_ = new QTimer(this);
        resizeTimer_->setSingleShot(true);
        connect(resizeTimer_, &QTimer::timeout, this, [this] { QTreeView::resizeColumnToContents(0); });
    }
    resizeTimer_->start(100);
}

void TreeView::resizeColumnToContents(int column)
{
    if (compact_)
        scheduleColumnResize();
    else
        QTreeView::resizeColumnToContents(column);
}

bool TreeView::filterTextAccepted(const QString& text) const
{
    if (!filterRegularExpression_ || text.isEmpty())
        return true;
    // An expression that does not compile matches nothing: the filter is then unused.
    if (!filterRegularExpression_->isValid())
        return false;
    // The match must cover the whole text: with \d+, 12 passes, 12a fails on length 2 against 3,
    // and a12 fails on start 1.
    const QRegularExpressionMatch match = filterRegularExpression_->match(text);
    return match.hasMatch() && match.capturedStart(0) == 0 && match.capturedLength(0) == text.size();
}

void TreeView::onFilterChanged(const QString& text)
{
    // A refused text clears the filter instead of leaving the last one in force. Model and
    // delegate get the same string, so the highlighting follows the filter applied.
    const QString filter = filterTextAccepted(text) ? text : QString();
    if (filterModel_)
        filterModel_->setFilterText(filter);
    else
        proxy_->setFilterText(filter);
    delegate_->setFilterText(filter);
    if (filter.isEmpty())
        return;
    QModelIndex best;
    if (filterModel_) {
        // Qt's expandAll keeps a persistent index for every row, sessions
        // included, which every later key must carry over; only the groups
        // need one. The model's change has scheduled a layout, so expanding
        // just records the groups.
        scheduleDelayedItemsLayout();
        expandShownGroups(QModelIndex());
        best = filterModel_->bestMatch();
    } else {
        expandAll();
        double bestScore = 0;
        proxy_->bestMatch(QModelIndex(), bestScore, best);
    }
    if (best.isValid()) {
        selectionModel()->clearSelection();
        setCurrentIndex(best);
    }
}

void TreeView::expandShownGroups(const QModelIndex& parent)
{
    // A group shown for its own name with none of its rows is opened too,
    // so its rows show open once the filter is cleared.
    const QAbstractItemModel* items = filterModel_->sourceModel();
    for (int row = 0, rows = filterModel_->rowCount(parent); row < rows; ++row) {
        const QModelIndex child = filterModel_->index(row, 0, parent);
        if (filterModel_->hasChildren(child) || items->hasChildren(filterModel_->mapToSource(child))) {
            expand(child);
            expandShownGroups(child);
        }
    }
}

bool TreeView::eventFilter(QObject* watched, QEvent* event)
{
    // Keys handled here return true and do not reach the edit, which keeps the focus while the
    // tree's current row moves.
    if (isVisible() && filterEdit_ && watched == filterEdit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return is not taken for a text the expression refuses. Otherwise listeners get the
            // current index, which is invalid when no row is current.
            if (!filterTextAccepted(filterEdit_->text()))
                break;
            emit activated(currentIndex());
            return true;
        case Qt::Key_Up:
            setCurrentIndex(moveCursor(MoveUp, key->modifiers()));
            return true;
        case Qt::Key_Down:
            setCurrentIndex(moveCursor(MoveDown, key->modifiers()));
            return true;
        case Qt::Key_PageUp:
            setCurrentIndex(moveCursor(MovePageUp, key->modifiers()));
            return true;
        case Qt::Key_PageDown:
            setCurrentIndex(moveCursor(MovePageDown, key->modifiers()));
            return true;
        default:
            break;
        }
    }
    return QAbstractItemView::eventFilter(watched, event);
}

void TreeView::mousePressEvent(QMouseEvent* event)
{
    // The base would clear the selection on such a press; with a modifier held it still gets the
    // event.
    if (event->modifiers() == Qt::NoModifier && !emptyAreaClicks && !indexAt(event->pos()).isValid()) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TreeView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Asterisk, plus and minus stay with QTreeView, which opens and closes groups with them.
    if (filterEdit_ && key != Qt::Key_Asterisk && key != Qt::Key_Plus && key != Qt::Key_Minus) {
        const Qt::KeyboardModifiers modifiers =
            event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
        const QString text = event->text();
        if ((modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) && !text.isEmpty()
            && text.at(0).isPrint()) {
            // Replaces what the edit held with the typed text; the focus moves along, so the next
            // keys go straight into the edit.
            filterEdit_->setText(text);
            filterEdit_->setFocus(Qt::OtherFocusReason);
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void TreeView::keyboardSearch(const QString& search)
{
    const SelectionMode mode = selectionMode();
    // Here the mode must stay as it is, since SingleSelection would let the search select a row.
    if (mode == NoSelection) {
        QTreeView::keyboardSearch(search);
        return;
    }
    // A type-ahead jump selects just the found row.
    setSelectionMode(SingleSelection);
    QTreeView::keyboardSearch(search);
    setSelectionMode(mode);
}

QModelIndex TreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (isRightToLeft() && action == MoveRight)
        action = MoveLeft;
    const QModelIndex current = currentIndex();
    int savedScroll = -1;
    // QTreeView collapses a row on MoveLeft only with the bar at its minimum, so the bar is put
    // there for the call and back after it; -1 means nothing was saved.
    if (action == MoveLeft && isExpanded(current)) {
        savedScroll = horizontalScrollBar()->value();
        horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    }
    const QModelIndex result = QTreeView::moveCursor(action, modifiers);
    if (savedScroll >= 0)
        horizontalScrollBar()->setValue(savedScroll);
    if (result != current)
        return result;
    // An unchanged index means the cursor stood at an end: Up on the first row goes to the last
    // and Down on the last to the first, also for arrows pressed in the filter edit.
    if (action == MoveUp)
        return QTreeView::moveCursor(MoveEnd, modifiers);
    if (action == MoveDown)
        return QTreeView::moveCursor(MoveHome, modifiers);
    return result;
}

void TreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QScrollBar* bar = horizontalScrollBar();
    const int before = bar->value();
    QTreeView::scrollTo(index, hint);
    // The base may have scrolled sideways too; for columns other than the first that is undone.
    if (index.column() != 0) {
        bar->setValue(before);
        return;
    }
    const QRect visual = visualRect(index);
    if (!rect().isValid() || !visual.isValid())
        return;
    const int x = visual.left();
    // With the bar at 0, a width of 400 and an indentation of 20, an item at 300 is past 200 and
    // the bar goes to 260, two indentations short of it; one at 150 leaves the bar at 0.
    if (x < before || x >= before + width() / 2) {
        const int target = x - 2 * indentation();
        bar->setValue(target > 0 ? target : x - indentation());
    } else {
        bar->setValue(before);
    }
}

void TreeView::setRootIndex(const QModelIndex& sourceIndex)
{
    if (filterModel_) {
        QTreeView::setRootIndex(filterModel_->mapFromSource(sourceIndex));
        return;
    }
    proxy_->setRootSourceIndex(sourceIndex);
    QTreeView::setRootIndex(proxy_->mapFromSource(sourceIndex));
}

void TreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    // The branch indicators go over the painted row, so the delegate's
    // full-row panel never covers the expand arrows.
    if (!deferredBranchRect_.isNull())
        drawBranches(painter, deferredBranchRect_, index);
}

void TreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // The first call for a row comes from the base drawRow() and only records the rectangle. The
    // second, made by drawRow() above once the row is painted, draws and then clears it, so the
    // next row starts from null again.
    if (deferredBranchRect_.isNull()) {
        deferredBranchRect_ = rect;
        return;
    }
    QTreeView::drawBranches(painter, deferredBranchRect_, index);
    deferredBranchRect_ = QRect();
}
