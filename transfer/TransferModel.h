#pragma once

#include <QStandardItemModel>

// The process-wide list of transfers: one row per task, newest first; the
// column-0 item's text is the task's uuid and Qt::UserRole holds its latest
// progress map. Owned by the transfer centre; used in the GUI thread.
class TransferModel : public QStandardItemModel {
    Q_OBJECT

public:
    explicit TransferModel(QObject* parent = nullptr);

    // Column 0 answers its tool tip from the row's progress map.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
