#pragma once

#include "app/SpinLock.h"

#include <QAbstractItemModel>

#include <memory>

class FileSystemItem;
class TreeListItem;

// A small tree model whose rows hold (role, value) pairs per column. One
// thread fills it (the transfer's) while the GUI thread reads it: with the
// lock enabled every lookup and every change of an item list or value takes
// the model's spin lock for its own span only, never across a notification.
class TreeListModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit TreeListModel(QObject* parent = nullptr);
    TreeListModel(int columns, QObject* parent);
    ~TreeListModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    FileSystemItem fileSystemItem(const QModelIndex& index) const;
    TreeListItem* rootItem() const { return root_.get(); }

private:
    friend class TreeListItem;
    // The item an index stands for; the caller holds the lock when enabled.
    TreeListItem* itemOf(const QModelIndex& index) const;
    QModelIndex indexOfItem(TreeListItem* item) const;
    void lockIfEnabled() const;
    void unlockIfEnabled() const;

    bool lockEnabled_ = true;
    mutable SpinLock lock_;
    std::unique_ptr<TreeListItem> root_;
    int columns_ = 7;
};
