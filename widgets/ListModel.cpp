/*
 * Holds the rows of a pick list as maps from role to value and serves them through the Qt model
 * calls. A store is filled and sorted on its own, then swapped in under one model reset, after
 * which the model owns it. Each change made through the store's methods draws a fresh number from
 * a counter shared by all stores, so a reader can tell whether what it kept is still current.
 * Filters can read texts and weights in bulk, past data().
 */
#include "widgets/ListModel.h"

#include <QIcon>

#include <atomic>
#include <typeinfo>

#include "app/ApplicationTheme.h"

namespace {

// Numbers compare by value; a missing score is below every other.
bool scoreGreater(const QVariant& a, const QVariant& b)
{
    // Two missing scores answer false both ways and so count as equal, as the sort requires of its
    // comparison.
    if (!a.isValid())
        return false;
    if (!b.isValid())
        return true;
    bool okA = false;
    bool okB = false;
    const double da = a.toDouble(&okA);
    const double db = b.toDouble(&okB);
    if (okA && okB)
        return da > db;
    return a.toString() > b.toString();
}

std::atomic<uint64_t> listStoreRevisions{0};

} // namespace

ListModel::Items::Items()
{
    touch();
}

void ListModel::Items::touch()
{
    revision_ = ++listStoreRevisions;
}

ListModel::Items::~Items()
{
    for (Row* row : rows_)
        delete row;
}

void ListModel::Items::append(Row* row)
{
    Q_ASSERT(row);
    rows_.push_back(row);
    touch();
}

ListModel::Row* ListModel::Items::at(int64_t position) const
{
    if (position < 0 || position >= size())
        return nullptr;
    return rows_[static_cast<size_t>(position)];
}

bool ListModel::Items::holds(const QModelIndex& index) const
{
    return index.row() >= 0 && index.column() >= 0 && index.model() && index.row() < size();
}

QVariant ListModel::Items::data(const QModelIndex& index, int role) const
{
    if (!holds(index))
        return QVariant();
    const Row& row = *rows_[static_cast<size_t>(index.row())];
    const auto it = row.find(role);
    return it == row.end() ? QVariant() : it->second;
}

QVariant ListModel::Items::value(int64_t position, int role) const
{
    const Row* row = at(position);
    if (!row)
        return QVariant();
    const auto it = row->find(role);
    return it == row->end() ? QVariant() : it->second;
}

bool ListModel::Items::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!holds(index))
        return false;
    // The proxy rewrites every row's score on each key: an existing entry is
    // replaced where it stands rather than freed and allocated again.
    Row& row = *rows_[static_cast<size_t>(index.row())];
    row.insert_or_assign(role, value);
    touch();
    return true;
}

void ListModel::Items::sort(int role)
{
    touch();
    auto valueOf = [role](const Row* row) {
        const auto it = row->find(role);
        return it == row->end() ? QVariant() : it->second;
    };
    if (role == ScoreRole) {
        // Scores 3, none and 7 come out as 7, 3, none.
        std::stable_sort(rows_.begin(), rows_.end(), [&](const Row* a, const Row* b) {
            return scoreGreater(valueOf(a), valueOf(b));
        });
        return;
    }
    // A row without the role compares as empty text and goes to the front.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const Row* a, const Row* b) {
        return QString::compare(valueOf(a).toString(), valueOf(b).toString(), Qt::CaseInsensitive) < 0;
    });
}

ListModel::ListModel(QObject* parent) : QAbstractListModel(parent) {}

ListModel::~ListModel() = default;

void ListModel::setItems(Items* items)
{
    if (!items)
        return;
    beginResetModel();
    // Deletes the old store with its rows, so row pointers taken from it end here; the reset
    // around it makes views drop their indexes.
    items_.reset(items);
    endResetModel();
}

int ListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !items_)
        return 0;
    return static_cast<int>(items_->size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!items_)
        return QVariant();
    QVariant value = items_->data(index, role);
    // Only a stored icon name is looked up in the theme; a stored QIcon passes as it is, and
    // without a theme the name gives an empty icon.
    if (role == Qt::DecorationRole && value.isValid() && value.canConvert<QString>()
        && value.userType() != QMetaType::QIcon) {
        ApplicationTheme* theme = ApplicationTheme::instance();
        return QVariant::fromValue(theme ? theme->icon(value.toString(), QString()) : QIcon());
    }
    return value;
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    return items_ && items_->setData(index, value, role);
}

// An exact type test: a subclass gets false until it overrides this, even if it leaves data()
// alone.
bool ListModel::hasRowKeys(int textRole) const
{
    // data() turns a stored icon name into an icon.
    return typeid(*this) == typeid(ListModel) && textRole != Qt::DecorationRole;
}

void ListModel::readRowKeys(int textRole, int64_t begin, int64_t end, QString* texts, double* weights) const
{
    // Slots count from begin: begin 100 and end 103 fill slots 0 to 2, so both arrays need end -
    // begin places. A missing row gives an empty text and weight 0.
    for (int64_t r = begin; r < end; ++r) {
        const Row* row = items_ ? items_->at(r) : nullptr;
        if (!row) {
            texts[r - begin].clear();
            weights[r - begin] = 0;
            continue;
        }
        const auto text = row->find(textRole);
        texts[r - begin] = text == row->end() ? QString() : text->second.toString();
        const auto weight = row->find(WeightRole);
        weights[r - begin] = weight == row->end() ? 0.0 : weight->second.toDouble();
    }
}
