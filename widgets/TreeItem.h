#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QVariant>

// One node of a TreeModel: its values as (role, value) pairs and its children,
// which it owns. Texts added for a new role are kept as UTF-8 bytes to save
// memory in large outlines; reading them back as a string gives the text.
class TreeItem {
public:
    explicit TreeItem(const QString& text = QString());
    ~TreeItem();
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    // Takes ownership; a null child is ignored, a child that already has a
    // parent keeps it.
    void appendChild(TreeItem* child);
    TreeItem* child(int row) const;
    int childCount() const;
    bool hasChildren() const { return childCount() != 0; }
    TreeItem* parent() const { return parent_; }
    int row() const;

    QVariant data(int role) const;
    void setData(const QVariant& value, int role);

private:
    TreeItem* parent_ = nullptr;
    std::unique_ptr<std::vector<std::unique_ptr<TreeItem>>> children_;
    std::vector<std::pair<int32_t, QVariant>> values_;
};
