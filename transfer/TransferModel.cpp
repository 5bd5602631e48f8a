/*
 * Builds the tool tip of column 0 on request from the row's progress map, so a changed map needs
 * no second update.
 */
#include "transfer/TransferModel.h"

#include "transfer/TransferCenter.h"

TransferModel::TransferModel(QObject* parent)
    : QStandardItemModel(0, 2, parent)
{
}

QVariant TransferModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && index.column() == 0 && role == Qt::ToolTipRole)
        return TransferCenter::transferToolTip(QStandardItemModel::data(index, Qt::UserRole).toMap());
    return QStandardItemModel::data(index, role);
}
