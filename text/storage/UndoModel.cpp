/*
 * Serves a fixed list of undo entries to a view, with each name looked up through UndoHistory and
 * each time worked out from minutes since the base time.
 */
#include "text/storage/UndoModel.h"

#include "text/storage/UndoHistory.h"

UndoModel::UndoModel(const UndoHistory* history, std::vector<std::pair<uint16_t, uint32_t>> entries)
    : history_(history), entries_(std::move(entries))
{
}

UndoModel::UndoModel(const UndoHistory* history, const std::vector<std::pair<uint16_t, uint16_t>>& entries)
    : history_(history), entries_(entries.begin(), entries.end())
{
}

int UndoModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: an entry has no rows below it.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QByteArray UndoModel::nameAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return QByteArray();
    const uint16_t id = entries_[static_cast<size_t>(row)].first;
    return id == 0xFFFF ? QByteArray() : UndoHistory::nameOf(id);
}

QDateTime UndoModel::timeAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return QDateTime();
    // Widened to 64 bits before the multiplication, since a 20-bit minute count times 60000 can
    // overflow 32 bits; 90 minutes give 5400000 ms.
    return QDateTime::fromMSecsSinceEpoch(UndoHistory::baseTime() +
                                          int64_t(entries_[static_cast<size_t>(row)].second) * 60000);
}

QVariant UndoModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(nameAt(index.row()));
    if (role == TimeRole)
        return timeAt(index.row());
    return QVariant();
}
