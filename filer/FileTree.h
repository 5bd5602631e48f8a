#pragma once

#include "widgets/TreeView.h"

// The list of a FileView: one folder's entries in columns, renamed in place.
// The model is never changed by the editor: a committed name comes out as
// aboutToRename and the view asks its back end.
class FileTree : public TreeView {
    Q_OBJECT

public:
    explicit FileTree(QWidget* parent = nullptr);

signals:
    void aboutToRename(const QString& oldName, const QString& newName);
};
