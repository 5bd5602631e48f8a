#include "filer/FileTree.h"

#include "widgets/TreeItemDelegate.h"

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
                    emit aboutToRename(index.data(Qt::DisplayRole).toString(), text);
                });
    }
}
