#include "filer/FileTree.h"

#include "transfer/FileSystemItem.h"
#include "widgets/TreeItemDelegate.h"

#include <QApplication>
#include <QHeaderView>

FileTree::FileTree(QWidget* parent)
    : TreeView(false, parent)
{
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setExpandsOnDoubleClick(false);
    setTextElideMode(Qt::ElideRight);
    setSortingEnabled(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    header()->setSortIndicatorShown(true);
    if (TreeItemDelegate* delegate = itemDelegate()) {
        connect(delegate, &EditDelegate::commitText, this,
                [this](const QAbstractItemModel*, const QModelIndex& index, const QString& text) {
                    // The editor starts from the shown name, where control
                    // characters are named: that text left as it was is no
                    // new name, and the old one is the item's real name.
                    if (text == index.data(Qt::DisplayRole).toString())
                        return;
                    const QModelIndex nameIndex = index.sibling(index.row(), 0);
                    emit aboutToRename(FileSystemItem::fromVariant(nameIndex.data(Qt::UserRole)).name(), text);
                });
    }
}

bool FileTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const QWidget* modal = QApplication::activeModalWidget();
    if (QApplication::activePopupWidget() || (modal && !modal->isAncestorOf(this)))
        return false;
    return TreeView::edit(index, trigger, event);
}
