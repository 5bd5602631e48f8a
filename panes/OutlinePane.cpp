/*
 * Ties a tree of outline items to the window's current view. UpdateKitView notes the view and its
 * widget and, for a TextView, subscribes to its outline signals; refreshModel then hands its model
 * to the tree or has an info label shown instead. Ids, not model indexes, link the two sides:
 * highlightCaretItem goes from the caret's id to a row, while clicks, activations and previews go
 * from a row to its id. The tree exists only after initialize. Two one-shot flags, skipHighlight_
 * and skipClick_, let one step suppress a later one.
 */
#include "panes/OutlinePane.h"

#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "panes/SenderPane.h"
#include "terminal/view/TerminalView.h"
#include "text/widgets/TextView.h"
#include "widgets/FilterEdit.h"
#include "widgets/SortFilterProxyModel.h"
#include "widgets/TreeView.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QTimer>

#include <limits>

namespace {

// The id sits in the upper 32 bits of the role's 64-bit value: 0x0000000500000002 gives 5. An
// invalid index has no data and gives 0. Rows of the tree and of the source model are both passed
// here.
unsigned outlineIdOf(const QModelIndex& index)
{
    return unsigned(index.data(Qt::UserRole + 7).toULongLong() >> 32);
}

// Depth first from the top, the first item of that id.
QModelIndex findOutlineItem(const QAbstractItemModel* model, const QModelIndex& parent, unsigned id)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (outlineIdOf(index) == id)
            return index;
        const QModelIndex below = findOutlineItem(model, index, id);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

} // namespace

OutlinePane::OutlinePane(QWidget* window)
    : KitPane(QStringLiteral("OutlinePane"), window)
    , window_(qobject_cast<KitWindow*>(window))
{
}

QList<QWidget*> OutlinePane::focusChain() const
{
    QList<QWidget*> chain;
    if (FilterEdit* edit = filterEdit())
        chain.append(edit);
    if (tree_)
        chain.append(tree_);
    return chain;
}

void OutlinePane::initialize()
{
    setupLayout();
    createToolBar();
    tree_ = new TreeView(true, this);
    tree_->setObjectName(QStringLiteral("OutlineTree"));
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setExpandsOnDoubleClick(false);
    tree_->viewport()->setAttribute(Qt::WA_Hover);
    tree_->viewport()->installEventFilter(this);
    tree_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    tree_->setFilterEdit(filterEdit());
    tree_->setIconColumns({0});
    tree_->hide();
    info_ = createInfoLabel(this, tr("No outline available"));
    info_->show();
    layout()->addWidget(tree_);
    layout()->addWidget(info_);
    setFocusProxy(tree_);
    if (window_) {
        connect(window_, &KitWindow::viewGotFocus, this, &OutlinePane::UpdateKitView);
        connect(window_, &KitWindow::viewRemoved, this, &OutlinePane::UpdateKitView);
    }
    connect(tree_, &QAbstractItemView::clicked, this, &OutlinePane::onClicked);
    connect(tree_, &QAbstractItemView::activated, this, &OutlinePane::onActivated);
    connect(
        tree_, &TreeView::filterChanged, this,
        [this](const QString& text) {
            if (text.isEmpty())
                tree_->scrollToBottom();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(0, this, &OutlinePane::UpdateKitView);
}

TextView* OutlinePane::textView() const
{
    return trackedWidget_ ? qobject_cast<TextView*>(trackedWidget_.data()) : nullptr;
}

void OutlinePane::setTreeModel(QAbstractItemModel* model)
{
    // The source model is kept as well: the tree shows it through a proxy, while
    // highlightCaretItem has to search the unfiltered items.
    outline_ = model;
    tree_->setItemModel(model);
}

void OutlinePane::TryShowOutlineTree()
{
    if (!tree_)
        return;
    const bool hasModel = tree_->itemModel() != nullptr;
    if (hasModel == tree_->isVisible() && hasModel != info_->isVisible())
        return;
    info_->setVisible(!hasModel);
    tree_->setVisible(hasModel);
}

void OutlinePane::UpdateKitView()
{
    if (!tree_ || !window_)
        return;
    KitView* view = window_->currentView();
    if (!view) {
        tracked_ = nullptr;
        trackedWidget_ = nullptr;
        setTreeModel(nullptr);
    } else if (view == tracked_ && trackedWidget_) {
        // Same view and its widget still alive, so nothing to rebind. The address alone would not
        // settle it, since a new view can get a deleted one's address.
        return;
    } else {
        if (trackedWidget_)
            trackedWidget_->disconnect(this);
        tracked_ = view;
        trackedWidget_ = view->widget();
        if (TextView* text = textView()) {
            // Queued, the slots run only after the emitting code has returned to the event loop;
            // unique, coming back to a view does not double a connection.
            const auto kind = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
            connect(text, &TextView::outlineModelChanged, this, &OutlinePane::refreshModel, kind);
            connect(text, &TextView::outlineModelCleared, this, &OutlinePane::refreshModel, kind);
            connect(text, &TextView::highlightOutlineRequested, this, &OutlinePane::highlightCaretItem, kind);
        }
        refreshModel();
    }
    TryShowOutlineTree();
}

void OutlinePane::refreshModel()
{
    TextView* text = textView();
    // A view still loading counts as one without an outline. The widget is tested first because
    // tracked_ is a plain pointer.
    if (!text || !tracked_->isLoaded()) {
        setTreeModel(nullptr);
        TryShowOutlineTree();
        return;
    }
    tree_->selectionModel()->clearSelection();
    QAbstractItemModel* model = text->outlineModel();
    setTreeModel(model);
    tree_->expandAll();
    highlightCaretItem();
    // A missing model is acted on 200 ms later. TryShowOutlineTree looks at the model again then,
    // so an outline that is cleared and soon set anew does not make the tree flash to the label
    // and back.
    if (model)
        TryShowOutlineTree();
    else
        QTimer::singleShot(200, this, &OutlinePane::TryShowOutlineTree);
}

void OutlinePane::highlightCaretItem()
{
    // A jump made from the tree sets this flag, so the next call leaves the row the user chose
    // alone.
    if (skipHighlight_) {
        skipHighlight_ = false;
        return;
    }
    TextView* text = textView();
    if (!text || !outline_)
        return;
    const unsigned id = text->outlineItemAt(-1);
    const QModelIndex source = findOutlineItem(outline_, QModelIndex(), id);
    SortFilterProxyModel* proxy = tree_->proxyModel();
    // A filter can hide the caret's item; the walk up its parents then makes the nearest shown
    // ancestor current. With none shown, the loop ends and the current row is cleared below.
    for (QModelIndex at = source; at.isValid() && proxy; at = at.parent()) {
        const QModelIndex shown = proxy->mapFromSource(at);
        if (!shown.isValid())
            continue;
        if (tree_->currentIndex() == shown)
            return;
        tree_->setUpdatesEnabled(false);
        tree_->selectionModel()->clearSelection();
        tree_->setCurrentIndex(shown);
        // Brings a row near an edge further in. With a viewport 600 high and rows of 20, fit is
        // 30: a top under 120 moves the bar back by 10, one over 480 moves it forward by 10, and
        // the bar clamps the value at its ends. Updates are off meanwhile, so only the final
        // position is painted.
        const int height = tree_->viewport()->height();
        const QRect rect = tree_->visualRect(shown);
        const int fit = rect.height() > 0 ? height / rect.height() : 0;
        if (rect.top() < 0.2 * height)
            tree_->verticalScrollBar()->setValue(tree_->verticalScrollBar()->value() - fit / 3);
        else if (rect.top() > 0.8 * height)
            tree_->verticalScrollBar()->setValue(tree_->verticalScrollBar()->value() + fit / 3);
        tree_->setUpdatesEnabled(true);
        return;
    }
    if (tree_->currentIndex().isValid()) {
        tree_->selectionModel()->clearSelection();
        tree_->setCurrentIndex(QModelIndex());
    }
}

// Puts the jump off by the double-click interval, so that a double click's activation can set
// skipClick_ first and take its place. Unlike gotoItem, it leaves the focus in the tree.
void OutlinePane::onClicked(const QModelIndex& index)
{
    TextView* text = textView();
    if (!text)
        return;
    text->hidePreview();
    if (!clickTimer_) {
        clickTimer_ = new QTimer(this);
        clickTimer_->setSingleShot(true);
    }
    // Drops the former click's handler; otherwise each click would add one and a single timeout
    // would run them all.
    clickTimer_->disconnect();
    // Id and view are taken now: a plain model index must not be kept across the wait, and the
    // jump belongs to the view clicked for, even if the pane has moved on to another. If that view
    // is closed by then, target is null and nothing happens.
    const unsigned id = outlineIdOf(index);
    QPointer<QWidget> target = trackedWidget_;
    connect(clickTimer_, &QTimer::timeout, this, [this, target, id] {
        if (skipClick_) {
            skipClick_ = false;
            return;
        }
        if (auto* view = qobject_cast<TextView*>(target.data())) {
            skipHighlight_ = true;
            view->gotoOutlineItem(id);
        }
    });
    clickTimer_->start(QApplication::doubleClickInterval());
}

void OutlinePane::onActivated(const QModelIndex& index)
{
    skipClick_ = true;
    if (dynamic_cast<TerminalView*>(trackedWidget_.data()))
        copyToTerminal(); // never followed by Enter: the text is the host's
    else
        gotoItem(index);
}

void OutlinePane::gotoItem(const QModelIndex& index)
{
    TextView* text = textView();
    if (!text || !index.isValid())
        return;
    text->hidePreview();
    skipHighlight_ = true;
    text->gotoOutlineItem(outlineIdOf(index));
    text->setFocus();
}

void OutlinePane::previewItem(const QModelIndex& index)
{
    TextView* text = textView();
    if (!text || !index.isValid())
        return;
    const qlonglong position = text->outlinePosition(outlineIdOf(index));
    text->showPreview(text->visibleLineFromPosition(position));
}

QStringList OutlinePane::selectedRows() const
{
    QStringList rows;
    if (!tree_)
        return rows;
    for (const QModelIndex& index : tree_->selectionModel()->selectedRows(0))
        rows.append(index.data(Qt::DisplayRole).toString());
    return rows;
}

// With several rows selected this is the last in the selection model's own list, which is not
// sorted by row. With none it is an invalid index, which gotoItem and previewItem ignore.
QModelIndex OutlinePane::lastSelected() const
{
    const QModelIndexList rows = tree_ ? tree_->selectionModel()->selectedRows(0) : QModelIndexList();
    return rows.isEmpty() ? QModelIndex() : rows.last();
}

// Works on UTF-16 units: those below 0x20, 0x7F and 0x80 to 0x9F go, so tabs, line ends and ESC
// vanish while surrogate pairs pass whole. An escape sequence loses only its control character:
// ESC [ A leaves "[A". The rows "cd src" and "make" give "cd src make".
QString OutlinePane::terminalText(const QStringList& rows)
{
    QStringList cleaned;
    for (const QString& row : rows) {
        QString text;
        for (const QChar c : row) {
            const ushort code = c.unicode();
            if (code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0))
                text.append(c);
        }
        cleaned.append(text);
    }
    return cleaned.join(QLatin1Char(' '));
}

QString OutlinePane::copy()
{
    const QString text = selectedRows().join(QLatin1Char('\n'));
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
    return text;
}

QString OutlinePane::copyOutput()
{
    TextView* text = textView();
    if (!text)
        return QString();
    QString result;
    for (const QModelIndex& index : tree_->selectionModel()->selectedRows(0)) {
        QModelIndex next = index.sibling(index.row() + 1, 0);
        if (!next.isValid())
            next = tree_->indexBelow(index);
        QString part = text->send(30099, outlineIdOf(index), next.isValid() ? outlineIdOf(next) : 0u).toString();
        // The output of several items must not run together, so a part without a line end gets
        // one.
        if (!part.isEmpty() && !part.endsWith(QLatin1Char('\n')))
            part.append(QLatin1Char('\n'));
        result += part;
    }
    if (!result.isEmpty())
        QApplication::clipboard()->setText(result);
    return result;
}

QString OutlinePane::copyToTerminal()
{
    const QString text = terminalText(selectedRows());
    auto* view = dynamic_cast<TerminalView*>(trackedWidget_.data());
    if (!view)
        return text;
    view->hidePreview();
    if (!text.isEmpty()) {
        // The largest value stands for the end of the text; selection and scroll position go there
        // before the text is written.
        const qlonglong end = std::numeric_limits<qlonglong>::max();
        view->setSelection(end, end);
        view->setScrollTop(end);
        view->write(text, Tovik::UserWriteReason);
        view->setFocus();
    }
    return text;
}

void OutlinePane::execute()
{
    // The items are text the host printed: a hostile host must not get a
    // command run by a click, so the user presses Enter after reading it.
    copyToTerminal();
}

void OutlinePane::executeRepeatedly()
{
    auto* view = dynamic_cast<TerminalView*>(trackedWidget_.data());
    if (!view)
        return;
    const QString text = selectedRows().join(QLatin1Char('\n'));
    view->hidePreview();
    KitWindow* window = findKitWindow(this);
    if (text.isEmpty() || !window)
        return;
    window->setPaneVisible(QStringLiteral("SenderPane"), true);
    if (auto* sender = window->findChild<SenderPane*>())
        sender->addSender(text, 0);
}

void OutlinePane::gotoSymbol()
{
    gotoItem(lastSelected());
}

bool OutlinePane::hasSelection() const
{
    return tree_ && tree_->selectionModel()->hasSelection();
}

void OutlinePane::preview()
{
    previewItem(lastSelected());
}

bool OutlinePane::eventFilter(QObject* watched, QEvent* event)
{
    if (tree_ && watched == tree_->viewport()) {
        // The viewport's tooltip event serves as the sign that the pointer rests on a row. Resting
        // on empty space or leaving the viewport takes the preview away, and the event still goes
        // on to the base class.
        if (event->type() == QEvent::ToolTip) {
            const QModelIndex index = tree_->indexAt(static_cast<QHelpEvent*>(event)->pos());
            if (index.isValid())
                previewItem(index);
            else if (TextView* text = textView())
                text->hidePreview();
        } else if (event->type() == QEvent::Leave) {
            if (TextView* text = textView())
                text->hidePreview();
        }
    }
    return KitPane::eventFilter(watched, event);
}

// When Tab brings the focus into a tree without a current row, the first row becomes current, so
// the arrow keys have a place to start. Comparing the focus before and after limits this to
// arrivals from elsewhere.
bool OutlinePane::focusNextPrevChild(bool next)
{
    QWidget* before = focusWidget();
    const bool result = KitPane::focusNextPrevChild(next);
    if (tree_ && before != tree_ && focusWidget() == tree_ && !tree_->currentIndex().isValid() && tree_->model()
        && tree_->model()->rowCount() > 0)
        tree_->setCurrentIndex(tree_->model()->index(0, 0));
    return result;
}
