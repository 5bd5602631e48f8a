#pragma once

#include "text/widgets/HtmlListModel.h"

#include <QDateTime>
#include <QSharedPointer>

#include <functional>

class UndoModel;

// The rows of an undo (or redo) drop-down: each step's name and the time it
// began, from the document's undo model, which the list shares. The steps are
// the ones copied when the document made that model; later edits do not change
// them. Times are 64-bit milliseconds, so weeks of uptime never wrap them.
class UndoListModel : public HtmlListModel {
    Q_OBJECT

public:
    static constexpr int kNameLimit = 64;
    // Answers "now", to tell today's steps from older ones.
    using Clock = std::function<QDateTime()>;

    explicit UndoListModel(QSharedPointer<QAbstractItemModel> steps, QObject* parent = nullptr,
                           Clock clock = Clock());

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The name as the delegate's markup: escaped, since a name is plain text.
    QVariant data(const QModelIndex& index, int role) const override;
    // The name, simplified and cut to 64 characters and "...".
    QString itemText(const QModelIndex& index) const override;
    // The time: "HH:mm" today, "M-d HH:mm" on an earlier day.
    QString itemDetail(const QModelIndex& index) const override;

    static QString formatTime(const QDateTime& time, const QDateTime& now);

private:
    const UndoModel* steps() const;

    QSharedPointer<QAbstractItemModel> steps_;
    Clock clock_;
};
