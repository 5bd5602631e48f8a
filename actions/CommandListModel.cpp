/*
 * Answers role queries in two steps: for four roles data() first computes a value by the row's
 * kind, and when nothing comes of that it falls back to what the row stores. makeRow() and
 * create() settle what is stored and which columns show. The computed values also rest on the
 * surroundings: symbol lines on the main window above the model's parent, key texts on the model's
 * Window and KeyMode properties. readRowKeys() hands out keys in bulk and has to agree with data()
 * on the weights.
 */
#include "actions/CommandListModel.h"

#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "app/Tovik.h"
#include "kit/MainWindow.h"
#include "text/widgets/TextView.h"

#include <QAction>
#include <QIcon>

namespace {

QIcon themeIconNamed(const QString& name)
{
    // Without a theme instance the icon is null, which leaves the row without a picture but still
    // usable.
    ApplicationTheme* theme = ApplicationTheme::instance();
    return theme ? theme->icon(name) : QIcon();
}

} // namespace

ListModel::Row* CommandListModel::makeRow(int kind, const QString& title, const QString& subtitle,
                                          const QString& iconName, const QVariant& data)
{
    // The decoration role holds the name of an icon here, not an icon; data() looks it up in the
    // theme for provider rows.
    auto* row = new Row;
    (*row)[Qt::DisplayRole] = title;
    (*row)[SubtitleRole] = subtitle;
    (*row)[Qt::DecorationRole] = iconName;
    (*row)[KindRole] = kind;
    (*row)[DataRole] = data;
    return row;
}

CommandListModel* CommandListModel::create(QObject* parent, Items* rows, bool iconColumn, const QString& placeholder,
                                           int subtitlePosition)
{
    auto* model = new CommandListModel(parent);
    model->setItems(rows);
    model->subtitlePosition = subtitlePosition;
    model->showArrow = true;
    model->showSubtitle = true;
    model->showTip = true;
    model->showCategory = false;
    model->showIcon = iconColumn;
    model->placeholderText = placeholder;
    return model;
}

QVariant CommandListModel::symbolLine(const QVariant& data) const
{
    // The data of a symbol row is a pair: the outline id and the address of its text view as a
    // number. gotoSymbol() of the palette reads the same form, so the two must change together.
    const QVariantList pair = data.toList();
    auto* window = qobject_cast<MainWindow*>(mainWindowOf(QObject::parent()));
    if (pair.size() != 2 || !window)
        return QVariant();
    const auto id = pair.at(0).toUInt();
    const quint64 identity = pair.at(1).toULongLong();
    // The stored address is compared with the views the window has now and is not dereferenced, so
    // a stale one is never followed.
    for (TextView* view : window->findChildren<TextView*>()) {
        if (quint64(quintptr(view)) != identity)
            continue;
        const int64_t position = view->outlinePosition(id);
        if (position == -1)
            return QVariant();
        // A line with a timestamp shows that; the line number stands in when the timestamp text is
        // empty.
        const QString stamp = view->lineTimestampTextAlt(view->visibleLineFromPosition(position), true);
        return stamp.isEmpty() ? QString::number(view->lineFromPosition(position)) : stamp;
    }
    return QVariant();
}

QVariant CommandListModel::data(const QModelIndex& index, int role) const
{
    Items* rows = itemStore();
    if (!rows || rows->size() == 0)
        return QVariant();
    if (role == Qt::DecorationRole || role == SubtitleRole || role == KeyTextRole || role == WeightRole) {
        const QVariant kind = rows->data(index, KindRole);
        if (kind.isValid()) {
            const QVariant rowData = rows->data(index, DataRole);
            QVariant computed;
            switch (kind.toInt()) {
            case OpenViewRow:
                if (role == Qt::DecorationRole)
                    computed = QVariant::fromValue(themeIconNamed(QStringLiteral("tovik::label")));
                else if (role == WeightRole)
                    computed = 2.0;
                break;
            case ProviderRow:
                if (role == Qt::DecorationRole) {
                    // Read from the row store, not through data(), which would come back to this
                    // branch and recurse without end.
                    const QString name = rows->data(index, Qt::DecorationRole).toString();
                    if (!name.isEmpty())
                        computed = QVariant::fromValue(themeIconNamed(name));
                }
                break;
            case SymbolRow:
                if (role == SubtitleRole)
                    computed = symbolLine(rowData);
                break;
            case ActionRow: {
                auto* action = qobject_cast<QAction*>(rowData.value<QObject*>());
                if (!action)
                    break;
                if (role == KeyTextRole) {
                    if (auto* window = qobject_cast<MainWindow*>(property("Window").value<QObject*>()))
                        computed = window->shortcutTextOf(
                            action, Tovik::KeyModes(property("KeyMode").toInt()));
                } else if (role == Qt::DecorationRole && action->isChecked()) {
                    // An unchecked action computes nothing here and so falls back to the stored
                    // decoration.
                    computed = QVariant::fromValue(themeIconNamed(QStringLiteral("tovik::checked")));
                }
                break;
            }
            default:
                break;
            }
            // An invalid value means "nothing computed", so a branch that has no answer for a role
            // can simply leave it unset.
            if (computed.isValid())
                return computed;
        }
    }
    return ListModel::data(index, role);
}

bool CommandListModel::hasRowKeys(int textRole) const
{
    // These are the four roles data() computes; a role added there has to be excluded here too.
    return textRole != Qt::DecorationRole && textRole != SubtitleRole && textRole != KeyTextRole
        && textRole != WeightRole;
}

void CommandListModel::readRowKeys(int textRole, int64_t begin, int64_t end, QString* texts, double* weights) const
{
    ListModel::readRowKeys(textRole, begin, end, texts, weights);
    // As data() weighs them: open views rank above other entries.
    const Items* rows = itemStore();
    // The weights are indexed from the start of the range, not by row: with begin 100, row 103
    // goes to weights[3]. Rows of other kinds keep the weight the base class gave them.
    for (int64_t r = begin; rows && r < end; ++r) {
        const QVariant kind = rows->value(r, KindRole);
        if (kind.isValid() && kind.toInt() == OpenViewRow)
            weights[r - begin] = 2.0;
    }
}
