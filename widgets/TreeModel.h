#pragma once

#include <memory>

#include <QAbstractItemModel>

class TreeItem;

// A read-only single-column model over a tree of TreeItems. It owns an unseen
// root whose children are the top-level rows; indexes carry item pointers.
class TreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit TreeModel(QObject* parent = nullptr);
    ~TreeModel() override;

    TreeItem* rootItem() const { return root_.get(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    using QObject::parent;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::unique_ptr<TreeItem> root_;
};
