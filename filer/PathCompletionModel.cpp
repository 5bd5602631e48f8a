#include "filer/PathCompletionModel.h"

#include "filer/FolderListing.h"

#include <QDir>
#include <QTimer>

namespace {
constexpr QDir::Filters kPathBoxEntries = QDir::AllEntries | QDir::NoDotAndDotDot;
} // namespace

PathCompletionModel::PathCompletionModel(QObject* parent)
    : QAbstractListModel(parent)
{
    listing_ = new FolderListing(this);
    // A big folder streams in over a second or so: the rows are taken a few
    // times a second, not at every batch, since the completer filters them
    // afresh after each change.
    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    refresh_->setInterval(250);
    connect(refresh_, &QTimer::timeout, this, &PathCompletionModel::takeListing);
    connect(listing_, &FolderListing::updated, this, [this] {
        if (!refresh_->isActive())
            refresh_->start();
    });
}

void PathCompletionModel::setTypedPath(const QString& text)
{
    const QString typed = QDir::fromNativeSeparators(text);
    const int slash = typed.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : typed.left(slash + 1);
    if (folder == folder_)
        return;
    folder_ = folder;
    refresh_->stop();
    takeListing();
}

void PathCompletionModel::takeListing()
{
    QStringList paths = folder_.isEmpty() ? QStringList() : listing_->entries(folder_, kPathBoxEntries);
    if (paths.size() == paths_.size() && paths == paths_)
        return;
    beginResetModel();
    paths_ = std::move(paths);
    endResetModel();
}

int PathCompletionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : paths_.size();
}

QVariant PathCompletionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= paths_.size())
        return QVariant();
    const QString path = QDir::fromNativeSeparators(paths_.at(index.row()));
    if (role == Qt::EditRole)
        return path;
    if (role == Qt::DisplayRole)
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return QVariant();
}
