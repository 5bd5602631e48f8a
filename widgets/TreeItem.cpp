/*
 * Stores a node's values in an unsorted vector searched front to back, and its children in a
 * vector made only when the first one arrives, so a leaf carries just a null pointer. A parent
 * link is set once, by the first appendChild() that takes the node. The row number is not stored
 * but searched for among the parent's children.
 */
#include "widgets/TreeItem.h"

TreeItem::TreeItem(const QString& text)
{
    setData(text, Qt::DisplayRole);
}

TreeItem::~TreeItem()
{
    // Children first: their values may be looked at by nothing, but an
    // outline subclass walking up from a child still finds ours intact.
    children_.reset();
}

void TreeItem::appendChild(TreeItem* child)
{
    if (!child)
        return;
    if (!children_)
        children_ = std::make_unique<std::vector<std::unique_ptr<TreeItem>>>();
    if (!child->parent_)
        child->parent_ = this;
    children_->emplace_back(child);
}

TreeItem* TreeItem::child(int row) const
{
    if (row < 0 || row >= childCount())
        return nullptr;
    return (*children_)[static_cast<size_t>(row)].get();
}

int TreeItem::childCount() const
{
    return children_ ? static_cast<int>(children_->size()) : 0;
}

int TreeItem::row() const
{
    if (!parent_ || !parent_->children_)
        return -1;
    const auto& siblings = *parent_->children_;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    }
    return -1;
}

QVariant TreeItem::data(int role) const
{
    for (const auto& pair : values_) {
        if (pair.first == role)
            return pair.second;
    }
    return QVariant();
}

void TreeItem::setData(const QVariant& value, int role)
{
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        if (it->first != role)
            continue;
        // An invalid value removes the role; the return below leaves the loop before the erased
        // iterator could be used again.
        if (!value.isValid())
            values_.erase(it);
        else if (it->second.userType() != value.userType() || it->second != value)
            it->second = value;
        return;
    }
    // Only a role's first text becomes bytes: replacing it takes the branch above, which stores
    // the new value as it is.
    if (value.userType() == QMetaType::QString)
        values_.emplace_back(role, value.toByteArray());
    else
        values_.emplace_back(role, value);
}
