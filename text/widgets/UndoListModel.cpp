/*
 * Turns the shared undo model into rows of a name and a time. The accessors reach it through
 * steps(), which may answer null, and check the row before they read. The time's format depends on
 * the clock given at construction.
 */
#include "text/widgets/UndoListModel.h"

#include "text/storage/UndoModel.h"

UndoListModel::UndoListModel(QSharedPointer<QAbstractItemModel> steps, QObject* parent, Clock clock)
    : HtmlListModel(parent), steps_(std::move(steps)), clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] { return QDateTime::currentDateTime(); };
}

const UndoModel* UndoListModel::steps() const
{
    // Null when the pointer is empty or holds another kind of model; the list then has no rows.
    return qobject_cast<const UndoModel*>(steps_.data());
}

int UndoListModel::rowCount(const QModelIndex& parent) const
{
    const UndoModel* model = steps();
    return parent.isValid() || !model ? 0 : model->rowCount();
}

QVariant UndoListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return QVariant();
    return itemText(index).toHtmlEscaped();
}

QString UndoListModel::itemText(const QModelIndex& index) const
{
    const UndoModel* model = steps();
    if (!model || !index.isValid() || index.row() >= model->rowCount())
        return QString();
    QString name = QString::fromUtf8(model->nameAt(index.row())).simplified();
    // The limit counts the name alone, so a cut name is 64 + 3 = 67 characters long.
    if (name.size() > kNameLimit)
        name = name.left(kNameLimit) + QStringLiteral("...");
    return name;
}

QString UndoListModel::itemDetail(const QModelIndex& index) const
{
    const UndoModel* model = steps();
    if (!model || !index.isValid() || index.row() >= model->rowCount())
        return QString();
    return formatTime(model->timeAt(index.row()), clock_());
}

QString UndoListModel::formatTime(const QDateTime& time, const QDateTime& now)
{
    if (!time.isValid())
        return QString();
    // daysTo counts changes of date, not spans of 24 hours: 23:59 seen at 00:01 is one day back
    // and gets the long form.
    if (time.daysTo(now) == 0)
        return time.toString(QStringLiteral("HH:mm"));
    return time.toString(QStringLiteral("M-d HH:mm"));
}
