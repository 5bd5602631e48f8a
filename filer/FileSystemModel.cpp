#include "filer/FileSystemModel.h"

#include <QDir>

FileSystemModel::FileSystemModel(QObject* parent)
    : QFileSystemModel(parent)
{
}

QVariant FileSystemModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || index.column() != 0)
        return QFileSystemModel::data(index, role);
    QString path = QDir::toNativeSeparators(filePath(index));
    // The root keeps its one separator: an empty name would hide it.
    if (path.size() > 1 && path.endsWith(QDir::separator()))
        path.chop(1);
    return path;
}
