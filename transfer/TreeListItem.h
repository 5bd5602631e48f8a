#pragma once

#include <QList>
#include <QPair>
#include <QVariant>
#include <QVector>

#include <memory>

class TreeListModel;

// One row of a TreeListModel: per column a short list of (role, value)
// pairs, and its child rows. Owned by its parent item (the model owns the
// root). Changes of an item that belongs to a model notify the model and
// take its lock; reads are the model's business.
class TreeListItem {
public:
    // A non-empty text becomes the display value of column 0.
    explicit TreeListItem(const QString& text = QString());
    ~TreeListItem();
    TreeListItem(const TreeListItem&) = delete;
    TreeListItem& operator=(const TreeListItem&) = delete;

    TreeListItem* parent() const { return parent_; }
    TreeListModel* model() const { return model_; }
    TreeListItem* child(int row) const;
    int childCount() const { return children_ ? children_->size() : 0; }
    bool hasChildren() const { return childCount() > 0; }
    int columnCount() const { return columns_.size(); }
    // The index in the parent's children; -1 without a parent.
    int row() const;

    QVariant data(int role, int column) const;
    // An invalid value removes the pair; a text is kept as its UTF-8 bytes.
    bool setData(const QVariant& value, int role, int column);

    // The items become children of this one (and of its model); ownership
    // moves here.
    void insertChildren(int row, const QList<TreeListItem*>& items);
    void removeChildren(int row, int count);
    // Replaces every child at once: one model reset.
    void setChildren(const QList<TreeListItem*>& items);

private:
    friend class TreeListModel;
    void adopt(TreeListItem* item);
    void deleteChildren();

    TreeListModel* model_ = nullptr;
    TreeListItem* parent_ = nullptr;
    std::unique_ptr<QList<TreeListItem*>> children_;
    QVector<QVector<QPair<int, QVariant>>> columns_;
};
