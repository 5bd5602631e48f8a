/*
 * Shows the model of a transfer back end through a sorting and filtering proxy in a tree, with a
 * status line below. Requests leave through send as messages to the back end, and its reset
 * signals lead back to onModelReset, which brings totals, columns and status up to date. bindModel
 * builds the chain anew for each back end, also for none. Listing totals are read from the source
 * model, selection totals from proxy rows, and both must be current before updateStatus puts them
 * into text.
 */
#include "filer/FileView.h"

#include "app/CGlobalConfig.h"
#include "filer/EntryNameValidator.h"
#include "filer/FileSystemSortFilterProxyModel.h"
#include "filer/FileTree.h"
#include "transfer/LocalConfinement.h"
#include "transfer/RemoteFileSystemModel.h"
#include "transfer/SizeTexts.h"
#include "transfer/SuperTransfer.h"
#include "widgets/FilterEdit.h"
#include "widgets/HtmlLabel.h"
#include "widgets/TreeItemDelegate.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVector>

FileView::FileView(SuperTransfer* transfer, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FileView"));
    setAcceptDrops(true);

    tree_ = new FileTree(this);
    proxy_ = new FileSystemSortFilterProxyModel(this);
    tree_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    tree_->emptyAreaClicks = true;
    tree_->setIconColumns({0});
    tree_->setProxyModel(proxy_);
    // The filter edit is left out here; the expression below decides which typed texts act as
    // filters.
    tree_->setFilterEdit(nullptr);
    // A text with a slash or backslash is a path to go to, not a filter.
    tree_->setFilterRegularExpression(new QRegularExpression(QStringLiteral("[^/\\\\]++")));
    if (TreeItemDelegate* delegate = tree_->itemDelegate()) {
        delegate->maxLength = 255;
        delegate->validator = new EntryNameValidator(this);
        delegate->rejectMessage = tr("A name should be less than 255 characters and cannot contain any of the "
                                     "following characters: / NUL");
    }

    presentationMode_ = 1;
    tree_->setIndentation(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    pages_ = new QStackedLayout;
    pages_->addWidget(tree_);
    pages_->setCurrentWidget(tree_);
    setFocusProxy(tree_);

    statusLabel_ = new HtmlLabel(this);
    // Ignored lets the layout make the label narrower than its text, so a long status is elided
    // instead of widening the view.
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusLabel_->setElideMode(Qt::ElideRight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(pages_);
    layout->addWidget(statusLabel_);

    connect(tree_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { openIndex(index, false); });
    // A section resized while a button is down on the header is the user's drag.
    tree_->header()->viewport()->installEventFilter(this);
    connect(tree_->header(), &QHeaderView::sectionResized, this, [this](int column) {
        // Both tests are needed: adjustColumns resizes sections as well, and its widths must not
        // pass for the user's choice.
        if (!adjusting_ && headerPressed_)
            userSizedColumns_.insert(column);
    });
    connect(tree_->header(), &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        // Kept here so that bindModel can put the same order on the next model.
        sortColumn_ = column;
        sortOrder_ = order;
        emit sortIndicatorChanged(column, order);
    });
    connect(tree_, &FileTree::aboutToRename, this, &FileView::onAboutToRename);
    // Comes last, since binding a model uses the tree, proxy, header and status label made above.
    setTransfer(transfer);
}

FileView::~FileView() = default;

SuperTransfer* FileView::transfer() const
{
    return transfer_;
}

void FileView::send(int code, const QVariant& wParam, const QVariant& lParam)
{
    // transfer_ is a guarded pointer: once the back end is gone, the request is dropped.
    if (transfer_)
        emit transfer_->asyncMessage(code, wParam, lParam);
}

void FileView::setTransfer(SuperTransfer* transfer)
{
    // Null goes on even when there is no back end already, so that a view constructed without one
    // still gets its empty binding and status line.
    if (transfer == transfer_ && transfer)
        return;
    // Cuts every connection from the old back end to this view; otherwise its later resets would
    // still drive this one.
    if (transfer_)
        disconnect(transfer_, nullptr, this, nullptr);
    transfer_ = transfer;
    if (transfer) {
        send(SuperTransfer::HiddenItemsMessage, CGlobalConfig::setting("filer.hiddenItemsVisible").toBool());
        // Painting stops here and starts again at the end of onModelReset, so the two signals must
        // come in pairs.
        connect(transfer, &SuperTransfer::modelAboutToBeReset, this, [this] { setUpdatesEnabled(false); });
        connect(transfer, &SuperTransfer::modelReset, this, &FileView::onModelReset);
        connect(transfer, &SuperTransfer::rootPathChanged, this, &FileView::recordRootPath);
        // Queued so that the rebinding runs after the destructor has finished. Unless another back
        // end was set meanwhile, transfer_ is null by then and bindModel leaves an empty list.
        connect(transfer, &QObject::destroyed, this, [this] {
            bindModel();
            updatePathEdit();
        }, Qt::QueuedConnection);
    }
    bindModel();
    updatePathEdit();
}

// Takes in a finished listing. Both totals come before the status line that shows them, and
// updates are enabled last, so the new rows are painted with their columns already fitted.
void FileView::onModelReset()
{
    updateListTotals();
    recountSelection();
    adjustColumns();
    updatePathEdit();
    updateStatus();
    setUpdatesEnabled(true);
}

void FileView::bindModel()
{
    // The shared pointer keeps the model alive while it is bound, even if the back end goes first.
    source_ = transfer_ ? transfer_->model() : nullptr;
    tree_->clearSelection();
    tree_->setItemModel(source_.get());
    tree_->expandAll();
    // sortColumn_ starts at 7, which setSortIndicator also refuses; while it holds that, the
    // header keeps its own indicator.
    if (sortColumn_ != 7)
        tree_->header()->setSortIndicator(sortColumn_, sortOrder_);
    // The proxy sorts only when asked: a model that comes with its listing
    // would keep the file system's order.
    if (source_)
        proxy_->sort(tree_->header()->sortIndicatorSection(), tree_->header()->sortIndicatorOrder());
    QItemSelectionModel* old = tree_->selectionModel();
    // Built on the proxy, so its ranges are proxy rows and need itemAt to reach the entries.
    selection_ = new QItemSelectionModel(proxy_, this);
    connect(selection_, &QItemSelectionModel::selectionChanged, this, &FileView::onSelectionChanged);
    // Made after the selection model's own, so that the selection has
    // followed the rows before it is counted again.
    for (const QMetaObject::Connection& connection : rowConnections_)
        disconnect(connection);
    // The proxy outlives each binding: without this, every new back end would add another set of
    // recounts to the same signals.
    rowConnections_.clear();
    const auto recount = [this] {
        recountSelection();
        updateStatus();
    };
    rowConnections_.push_back(connect(proxy_, &QAbstractItemModel::modelReset, this, recount));
    rowConnections_.push_back(connect(proxy_, &QAbstractItemModel::rowsInserted, this, recount));
    rowConnections_.push_back(connect(proxy_, &QAbstractItemModel::rowsRemoved, this, recount));
    rowConnections_.push_back(connect(proxy_, &QAbstractItemModel::rowsMoved, this, recount));
    rowConnections_.push_back(connect(proxy_, &QAbstractItemModel::dataChanged, this, recount));
    // A sort keeps the same rows selected; a filter may drop some.
    rowConnections_.push_back(connect(proxy_, &QAbstractItemModel::layoutChanged, this,
        [recount](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint hint) {
            if (hint != QAbstractItemModel::VerticalSortHint)
                recount();
        }));
    if (source_) {
        // Listens to the source and not the proxy, because the listing totals also count rows that
        // the filter hides. A reset is not among these signals; it arrives through onModelReset.
        const auto relist = [this] {
            updateListTotals();
            updateStatus();
        };
        rowConnections_.push_back(connect(source_.get(), &QAbstractItemModel::rowsInserted, this, relist));
        rowConnections_.push_back(connect(source_.get(), &QAbstractItemModel::rowsRemoved, this, relist));
        rowConnections_.push_back(connect(source_.get(), &QAbstractItemModel::dataChanged, this, relist));
    }
    tree_->setSelectionModel(selection_);
    // Qt does not delete a selection model that is replaced, so it is done here, after the tree
    // has let go of it.
    if (old && old != selection_)
        old->deleteLater();
    if (transfer_ && source_) {
        // Widths set by hand belong to the model they were set on; the next one is fitted afresh.
        userSizedColumns_.clear();
        const bool hide = transfer_->hidesOwnership();
        tree_->setColumnHidden(5, hide);
        tree_->setColumnHidden(6, hide);
        // A model without rows yet is fitted when its listing arrives and onModelReset runs.
        if (source_->rowCount() > 0)
            adjustColumns();
    }
    updateListTotals();
    recountSelection();
    updateStatus();
}

// Follows the mouse button on the header's viewport, where the constructor installed the filter.
// It only takes note: the event goes on, so the header still sorts and resizes.
bool FileView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        headerPressed_ = true;
    else if (event->type() == QEvent::MouseButtonRelease)
        headerPressed_ = false;
    return QWidget::eventFilter(watched, event);
}

void FileView::adjustColumns()
{
    // An empty folder is fitted too: to the titles, dropping the room that
    // the folder before needed.
    QHeaderView* header = tree_->header();
    if (!header || !source_)
        return;
    // Every listing fits the columns to what it shows (a later folder may
    // hold wider sizes or types than the first), except those the user has
    // sized. The name takes the room the others leave, between the date's
    // width and twice that and never below what it shows, so that no scroll
    // bar appears where every column fits.
    adjusting_ = true;
    // A stretched last column would count the room it fills as its own.
    const bool stretch = header->stretchLastSection();
    header->setStretchLastSection(false);
    const int count = header->count();
    // ResizeToContents below overwrites every width, so those the user set have to be put back
    // from this copy.
    QVector<int> before(count);
    for (int column = 0; column < count; ++column)
        before[column] = header->sectionSize(column);
    header->resizeSections(QHeaderView::ResizeToContents);
    const int contentsOfName = header->sectionSize(0);
    int others = 0;
    for (int column = 1; column < count; ++column) {
        if (userSizedColumns_.contains(column))
            header->resizeSection(column, before[column]);
        if (!header->isSectionHidden(column))
            others += header->sectionSize(column);
    }
    if (userSizedColumns_.contains(0)) {
        header->resizeSection(0, before[0]);
    } else {
        // For a date 120 wide and a tree of 500, 500 - 72 = 428 is cut to 2 * 120 = 240. With a
        // viewport of 480 and other columns taking 300, only 180 is left, so the name gets 180, or
        // 210 if its contents need 210.
        const int date = header->sectionSize(1);
        int wanted = static_cast<int>(tree_->width() - 0.6 * date);
        wanted = std::min(wanted, 2 * date);
        wanted = std::max(date, wanted);
        wanted = std::min(wanted, tree_->viewport()->width() - others);
        header->resizeSection(0, std::max(contentsOfName, wanted));
    }
    // Restoring the stretch may resize the last section, so adjusting_ is cleared only afterwards.
    header->setStretchLastSection(stretch);
    adjusting_ = false;
}

// Reads the whole listing again from zero; with no source the totals stay zero and the status says
// "%1 items" with 0.
void FileView::updateListTotals()
{
    listRows_ = 0;
    listBytes_ = 0;
    listHasFiles_ = false;
    if (!source_)
        return;
    const int rows = source_->rowCount();
    for (int row = 0; row < rows; ++row) {
        const FileSystemItem item = source_->fileSystemItem(source_->index(row, 0));
        // The proxy never shows a name that is not one plain name; neither
        // do the totals.
        if (!LocalConfinement::isPlainName(item.name()))
            continue;
        ++listRows_;
        // A link to a folder counts as a folder. One entry of any other type is enough for
        // updateStatus to show sizes.
        if (item.type() != FileSystemItem::Directory && item.type() != FileSystemItem::DirectoryLink)
            listHasFiles_ = true;
        // A size of -1 is no byte count; adding it would take a byte off the total.
        if (item.size() != -1)
            listBytes_ += item.size();
    }
}

// Moves the totals by the difference alone: going from one row to another reads two rows, however
// long the list is.
void FileView::onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    addSelectionRows(selected, 1);
    addSelectionRows(deselected, -1);
    updateStatus();
}

// Adds the rows of the ranges to the selection totals with sign 1 and takes them away with -1.
void FileView::addSelectionRows(const QItemSelection& ranges, int sign)
{
    for (const QItemSelectionRange& range : ranges) {
        // Whole rows are selected; each counts once, by its first column.
        if (range.left() != 0 || range.parent().isValid() || range.model() != proxy_)
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            // A deselected row is subtracted with the values it has now, not those it was added
            // with. This holds only because bindModel recounts whenever proxy rows or their data
            // change.
            const FileSystemItem item = itemAt(proxy_->index(row, 0));
            ++selectionRowsRead_;
            selectedRows_ += sign;
            if (item.type() != FileSystemItem::Directory && item.type() != FileSystemItem::DirectoryLink)
                selectedFiles_ += sign;
            if (item.size() != -1)
                selectedBytes_ += sign * item.size();
        }
    }
}

// Counts from zero, for when rows have changed and differences can no longer be relied on. It
// reads every selected row, so plain selection changes go through onSelectionChanged instead.
void FileView::recountSelection()
{
    selectedRows_ = 0;
    selectedFiles_ = 0;
    selectedBytes_ = 0;
    if (selection_)
        addSelectionRows(selection_->selection(), 1);
}

// Three of twelve entries selected give "3/12 items", then the selected size, a slash and the size
// of the listing.
void FileView::updateStatus()
{
    const int total = listRows_;
    // An empty listing shows no selected count, whatever the selection totals still hold.
    const int selected = total >= 1 ? selectedRows_ : 0;
    QString text = total == 1 ? tr("1 item") : tr("%1 items").arg(total);
    if (selected > 0)
        text = QStringLiteral("%1/").arg(selected) + text;
    if (total >= 1 && listHasFiles_) {
        QString size = formatByteSize(static_cast<double>(listBytes_), true);
        // With only folders selected there is no selected size to show, just that of the listing.
        if (selected > 0 && selectedFiles_ > 0)
            size = QStringLiteral("%1/").arg(formatByteSize(static_cast<double>(selectedBytes_), true)) + size;
        text += QLatin1Char(' ') + size;
    }
    if (statusLabel_->text() != text)
        statusLabel_->setText(text);
    // The label may elide its text; the tool tip holds it in full.
    statusLabel_->setToolTip(text);
}

// Takes an index of any column, since it moves to column 0 of the same source row. An invalid
// index or a missing source gives a default item, so callers need no check of their own.
FileSystemItem FileView::itemAt(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !source_)
        return FileSystemItem();
    const QModelIndex source = proxy_->mapToSource(proxyIndex);
    return source_->fileSystemItem(source.sibling(source.row(), 0));
}

QString FileView::currentPath() const
{
    return transfer_ ? transfer_->rootPath() : QString();
}

QStringList FileView::selectedNames() const
{
    QStringList names;
    if (selection_) {
        for (const QModelIndex& index : selection_->selectedRows(0))
            names.append(itemAt(index).name());
    }
    // Sorted by name, so the result depends neither on the order of selecting nor on the column
    // the list is sorted by.
    names.sort();
    return names;
}

QStringList FileView::selectedPaths() const
{
    const QString folder = currentPath();
    QStringList paths;
    // Joined without a separator, so the root path has to end in one: "/home/" and "a" give
    // "/home/a".
    for (const QString& name : selectedNames())
        paths.append(folder + name);
    return paths;
}

bool FileView::hasSelection() const
{
    return selection_ && selection_->hasSelection();
}

bool FileView::isLocal() const
{
    return transfer_ && transfer_->isLocal();
}

// indexAt expects viewport coordinates, hence the mapping. A hidden tree, or a point off the rows,
// gives an invalid index.
QModelIndex FileView::indexAtGlobal(const QPoint& globalPos) const
{
    if (!tree_->isVisible())
        return QModelIndex();
    return tree_->indexAt(tree_->viewport()->mapFromGlobal(globalPos));
}

void FileView::setSortIndicator(int column, Qt::SortOrder order)
{
    if (column == 7)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    // If this changes the header's indicator, the constructor's handler stores the same values and
    // emits sortIndicatorChanged to the outside.
    tree_->header()->setSortIndicator(column, order);
}

void FileView::setHighSpeedMode(bool enable)
{
    // The flag changes only together with a request: without a back end it keeps its value, and an
    // unchanged value sends nothing.
    if (!transfer_ || enable == highSpeed_)
        return;
    send(SuperTransfer::HighSpeedMessage, enable);
    highSpeed_ = enable;
}

// Passes the choice to the back end and holds the tree's painting for 250 ms meanwhile. The early
// return must come first, so that painting is not stopped for a request that cannot be sent.
void FileView::setHiddenItemsVisible(bool visible)
{
    if (!transfer_)
        return;
    tree_->setUpdatesEnabled(false);
    send(SuperTransfer::HiddenItemsMessage, visible);
    // Painting resumes after the delay whether or not a new listing has come. With this view as
    // context, the timer does nothing once the view is destroyed.
    QTimer::singleShot(250, this, [this] { tree_->setUpdatesEnabled(true); });
}

// Only asks for a new listing; what is shown changes later, when the model's signals arrive.
void FileView::refresh()
{
    send(SuperTransfer::RefreshMessage);
}
