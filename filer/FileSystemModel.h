#pragma once

#include <QFileSystemModel>

// A QFileSystemModel whose first column shows full native paths, for lists
// of local paths.
class FileSystemModel : public QFileSystemModel {
    Q_OBJECT

public:
    explicit FileSystemModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
