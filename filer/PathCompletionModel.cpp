/*
 * Turns a typed path into rows for a completer. setTypedPath() cuts the text to its folder and,
 * when that changed, calls takeListing(), which asks FolderListing for the entries known so far
 * and rebuilds the rows; later updates reach takeListing() through a timer. taken_ holds the
 * listing in arrival order and rows_ the same entries sorted, so the two must change together.
 */
#include "filer/PathCompletionModel.h"

#include "filer/FolderListing.h"

#include <QDir>
#include <QTimer>

#include <algorithm>
#include <iterator>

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
        // A running timer is left alone: restarting it at each update would put the rows off for
        // as long as batches keep coming.
        if (!refresh_->isActive())
            refresh_->start();
    });
}

void PathCompletionModel::setTypedPath(const QString& text)
{
    const QString typed = QDir::fromNativeSeparators(text);
    const int slash = typed.lastIndexOf(QLatin1Char('/'));
    // The slash stays: "/usr/lo" gives "/usr/". Text without a slash gives an empty folder, which
    // empties the rows.
    const QString folder = slash < 0 ? QString() : typed.left(slash + 1);
    if (folder == folder_)
        return;
    folder_ = folder;
    refresh_->stop();
    takeListing();
}

void PathCompletionModel::takeListing()
{
    QVector<bool> folders;
    QStringList paths =
        folder_.isEmpty() ? QStringList() : listing_->entries(folder_, kPathBoxEntries, nullptr, nullptr, &folders);
    if (paths.size() == taken_.size() && paths == taken_)
        return;
    // A listing grows at its end while it streams in: only what came since
    // is sorted and merged in, so a big folder is not sorted afresh on the
    // GUI thread a few times a second.
    const bool grown = paths.size() > taken_.size() && !taken_.isEmpty() &&
                       std::equal(taken_.cbegin(), taken_.cend(), paths.cbegin());
    // With 1000 paths taken and 1500 now, only the last 500 are sorted. If the old listing is not
    // the start of the new one, everything is sorted again.
    std::vector<Row> rows = grown ? std::move(rows_) : std::vector<Row>();
    // An index, since the insertion may invalidate iterators.
    const auto oldEnd = rows.size();
    std::vector<Row> added = sortedRows(paths, folders, grown ? taken_.size() : 0);
    rows.insert(rows.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    std::inplace_merge(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(oldEnd), rows.end(),
                       &PathCompletionModel::rowBefore);
    beginResetModel();
    taken_ = std::move(paths);
    rows_ = std::move(rows);
    endResetModel();
}

std::vector<PathCompletionModel::Row> PathCompletionModel::sortedRows(const QStringList& paths,
                                                                     const QVector<bool>& folders, int from)
{
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(std::max(0, paths.size() - from)));
    for (int i = from; i < paths.size(); ++i) {
        const QString path = QDir::fromNativeSeparators(paths.at(i));
        const bool folder = i < folders.size() && folders.at(i);
        rows.push_back({folder, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toCaseFolded(), path});
    }
    std::sort(rows.begin(), rows.end(), &PathCompletionModel::rowBefore);
    return rows;
}

bool PathCompletionModel::rowBefore(const Row& left, const Row& right)
{
    if (left.folder != right.folder)
        return left.folder;
    // "A" and "a" share a key; the path then settles their order.
    return left.key != right.key ? left.key < right.key : left.path < right.path;
}

int PathCompletionModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PathCompletionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return QVariant();
    const QString& path = rows_[static_cast<size_t>(index.row())].path;
    if (role == Qt::EditRole)
        return path;
    if (role == Qt::DisplayRole)
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return QVariant();
}
