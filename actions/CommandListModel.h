#pragma once

#include "widgets/ListModel.h"

#include <QString>
#include <QVariant>

class QObject;

// The model of every list of the command palette: rows of role-to-value maps
// (title, icon name, subtitle, data, row kind) that work out what depends on
// the moment they are shown: theme icons by row kind, the key text of an
// action in the key mode of the list, the line of a symbol, and a ranking
// weight that puts open views above other entries. GUI thread only.
class CommandListModel : public ListModel {
    Q_OBJECT

public:
    enum Roles {
        KeyTextRole = Qt::UserRole + 2,
        DynamicRole = Qt::UserRole + 6,
        DataRole = Qt::UserRole + 7,
        KindRole = Qt::UserRole + 8,
    };
    enum RowKind { ActionRow = 0, OpenViewRow = 1, ProviderRow = 2, SymbolRow = 3, HelpRow = 5, OtherEntryRow = 6 };

    using ListModel::ListModel;

    static Row* makeRow(int kind, const QString& title, const QString& subtitle, const QString& iconName,
                        const QVariant& data);
    // A model over the rows (taken over): dynamic marker, subtitle and key text
    // shown, the icon column when asked, the subtitle beside the title (1) or
    // at the far end (2).
    static CommandListModel* create(QObject* parent, Items* rows, bool iconColumn, const QString& placeholder,
                                    int subtitlePosition);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Every role but those data() works out at the moment of showing.
    bool hasRowKeys(int textRole) const override;
    void readRowKeys(int textRole, int64_t begin, int64_t end, QString* texts, double* weights) const override;

private:
    QVariant symbolLine(const QVariant& data) const;
};
