#pragma once

#include "widgets/TreeView.h"

// The list of a FileView: one folder's entries in columns, renamed in place.
// The model is never changed by the editor: a committed name comes out as
// aboutToRename and the view asks its back end.
class FileTree : public TreeView {
    Q_OBJECT

public:
    explicit FileTree(QWidget* parent = nullptr);

    using TreeView::edit;

signals:
    void aboutToRename(const QString& oldName, const QString& newName);

protected:
    // No editor opens while a menu or dialog has the keys: the click on a
    // chosen row arms one for a moment later, when the right-click's menu
    // may be open, and keys typed after that window closes would go into it.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
};
