#pragma once

#include <QAbstractListModel>
#include <QDateTime>

#include <cstdint>
#include <utility>
#include <vector>

class UndoHistory;

// The entries of the undo list: each action's name and the time it began,
// newest first on the undo side. The text views show it in their undo list.
class UndoModel : public QAbstractListModel {
    Q_OBJECT

public:
    // Each entry: the name id (65535 for no name) and minutes since the base
    // time, all 20 bits the history keeps.
    UndoModel(const UndoHistory* history, std::vector<std::pair<uint16_t, uint32_t>> entries);
    // Entries whose minutes fit 16 bits, as older callers build them.
    UndoModel(const UndoHistory* history, const std::vector<std::pair<uint16_t, uint16_t>>& entries);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the action's name; TimeRole: when it began.
    QVariant data(const QModelIndex& index, int role) const override;

    enum Role { TimeRole = Qt::UserRole + 1 };
    QByteArray nameAt(int row) const;
    QDateTime timeAt(int row) const;

private:
    const UndoHistory* history_;
    std::vector<std::pair<uint16_t, uint32_t>> entries_;
};
