#include "dialogs/SessionChoiceModel.h"

#include "app/ApplicationTheme.h"
#include "session/CTerminalConfig.h"
#include "session/SessionFields.h"
#include "session/SessionList.h"
#include "session/SessionNames.h"

#include <json/value.h>

#include <algorithm>
#include <iterator>

SessionChoiceModel::SessionChoiceModel(const CTerminalConfig* store, Offer offer, QObject* parent)
    : QAbstractListModel(parent)
    , store_(store)
    , offer_(offer)
{
    entries_.push_back(Entry());
}

SessionChoiceModel::~SessionChoiceModel() = default;

int SessionChoiceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant SessionChoiceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(entries_.size()))
        return QVariant();
    const Entry& entry = entries_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return entry.text;
    case Qt::UserRole:
        return index.row() == 0 ? QVariant() : QVariant(QString::fromLatin1(entry.uuid));
    case Qt::DecorationRole: {
        if (entry.icon.isEmpty())
            return QVariant();
        auto found = icons_.find(entry.icon);
        if (found == icons_.end()) {
            // Asking a theme icon whether it is null looks its file up again.
            ApplicationTheme* theme = ApplicationTheme::instance();
            const QIcon icon = theme ? theme->icon(entry.icon) : QIcon();
            found = icons_.insert(entry.icon, icon.isNull() ? QVariant() : QVariant(icon));
        }
        return *found;
    }
    default:
        return QVariant();
    }
}

namespace {

// The members an entry is made of, in the order entryOf takes them.
const char* const entryKeys[] = {"session.protocol", "session.uuid", "session.label", "session.group",
                                 "session.icon"};
constexpr int entryKeyCount = int(std::size(entryKeys));

} // namespace

bool SessionChoiceModel::entryOf(const Json::Value& session, Entry* entry) const
{
    QString members[entryKeyCount];
    for (int k = 0; k < entryKeyCount; ++k)
        members[k] = SessionFields::text(session, entryKeys[k]);
    return entryOf(members, [&session] { return readSessionLabel(session); }, entry);
}

bool SessionChoiceModel::entryOf(const QString* members, const std::function<QString()>& readLabel,
                                 Entry* entry) const
{
    const QString& protocol = members[0];
    if (offer_ == LabelledSshSession && protocol.compare(QLatin1String("SSH"), Qt::CaseInsensitive) != 0)
        return false;
    const QByteArray uuid = members[1].toLatin1();
    if (uuid.isEmpty())
        return false;
    const QString label = offer_ == LabelledSshSession || !members[2].isEmpty() ? members[2] : readLabel();
    if (label.isEmpty())
        return false;
    const QString& group = members[3];
    entry->text = group.isEmpty() ? label : group + QLatin1String(" / ") + label;
    entry->uuid = uuid;
    // Sessions share a few icons: each name is kept once.
    entry->icon = *iconNames_.insert(members[4]);
    return true;
}

int SessionChoiceModel::rowOf(const QByteArray& uuid) const
{
    for (size_t row = 1; row < entries_.size(); ++row) {
        if (entries_[row].uuid == uuid)
            return int(row);
    }
    return -1;
}

int SessionChoiceModel::pin(const QString& uuid)
{
    const int known = rowOf(uuid.toLatin1());
    if (known >= 0 || loaded_)
        return known;
    const Json::Value* session = store_ ? store_->findSession(uuid) : nullptr;
    Entry entry;
    if (!session || !entryOf(*session, &entry))
        return -1;
    const int row = int(entries_.size());
    beginInsertRows(QModelIndex(), row, row);
    entries_.push_back(std::move(entry));
    endInsertRows();
    return row;
}

void SessionChoiceModel::load()
{
    if (loaded_)
        return;
    loaded_ = true;
    const SessionList* sessions = store_ ? store_->userSessions() : nullptr;
    std::vector<Entry> added;
    if (sessions) {
        added.reserve(size_t(sessions->size()));
        Entry entry;
        // Read from the stored text: listing the sessions parses none of them.
        QString members[entryKeyCount];
        for (int i = 0; i < sessions->size(); ++i) {
            sessions->texts(i, entryKeys, entryKeyCount, members);
            const auto label = [sessions, i] { return sessions->label(i); };
            // Only the pinned sessions are there yet: a few rows to look through.
            if (entryOf(members, label, &entry) && rowOf(entry.uuid) < 0)
                added.push_back(std::move(entry));
        }
    }
    if (!added.empty()) {
        const int first = int(entries_.size());
        beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
        std::move(added.begin(), added.end(), std::back_inserter(entries_));
        endInsertRows();
    }

    // Sorted in place: the boxes hold their current rows as persistent
    // indexes, which follow their entries to the new rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(entries_.size() - 1);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i) + 1;
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return entries_[size_t(a)].text < entries_[size_t(b)].text; });
    std::vector<int> newRow(entries_.size(), 0);
    std::vector<Entry> sorted;
    sorted.reserve(entries_.size());
    sorted.push_back(std::move(entries_[0]));
    for (int row : order) {
        newRow[size_t(row)] = int(sorted.size());
        sorted.push_back(std::move(entries_[size_t(row)]));
    }
    entries_ = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after << this->index(newRow[size_t(index.row())], 0);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
