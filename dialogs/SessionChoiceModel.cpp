#include "dialogs/SessionChoiceModel.h"

#include "app/ApplicationTheme.h"
#include "session/CTerminalConfig.h"
#include "session/SessionFields.h"
#include "session/SessionList.h"
#include "session/SessionNames.h"

#include <json/value.h>

#include <algorithm>
#include <iterator>
#include <utility>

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

std::shared_ptr<const std::vector<SessionChoiceModel::Entry>> SessionChoiceModel::offered() const
{
    struct Kept {
        quint64 version = 0;
        std::shared_ptr<const std::vector<Entry>> entries;
    };
    static Kept kept[2];
    Kept& mine = kept[offer_ == AnySession ? 0 : 1];
    const quint64 version = store_->sessionsVersion();
    if (mine.entries && mine.version == version)
        return mine.entries;
    mine.entries.reset();

    auto list = std::make_shared<std::vector<Entry>>();
    if (const SessionList* sessions = store_->userSessions()) {
        list->reserve(size_t(sessions->size()));
        Entry entry;
        // Read from the stored text: listing the sessions parses none of them.
        QString members[entryKeyCount];
        for (int i = 0; i < sessions->size(); ++i) {
            sessions->texts(i, entryKeys, entryKeyCount, members);
            const auto label = [sessions, i] { return sessions->label(i); };
            if (entryOf(members, label, &entry))
                list->push_back(std::move(entry));
        }
    }
    std::stable_sort(list->begin(), list->end(), [](const Entry& a, const Entry& b) { return a.text < b.text; });
    mine = Kept{version, list};
    return list;
}

void SessionChoiceModel::load()
{
    if (loaded_)
        return;
    loaded_ = true;
    const std::shared_ptr<const std::vector<Entry>> list = store_ ? offered() : nullptr;
    const size_t listSize = list ? list->size() : 0;
    const size_t pinnedEnd = entries_.size();

    // The pinned rows stand where the list holds their session; those it does
    // not (a session made from a typed address, or one gone since) go by their
    // text, before the list's rows of the same text.
    std::vector<std::pair<size_t, size_t>> inList; // (entry of the list, pinned row)
    if (pinnedEnd > 1) {
        QHash<QByteArray, size_t> pinned;
        for (size_t row = 1; row < pinnedEnd; ++row)
            pinned.insert(entries_[row].uuid, row);
        for (size_t i = 0; i < listSize; ++i) {
            if (const auto found = pinned.constFind((*list)[i].uuid); found != pinned.cend())
                inList.emplace_back(i, found.value());
        }
    }
    std::vector<size_t> strays;
    for (size_t row = 1; row < pinnedEnd; ++row) {
        if (std::none_of(inList.begin(), inList.end(), [row](const auto& pin) { return pin.second == row; }))
            strays.push_back(row);
    }
    std::stable_sort(strays.begin(), strays.end(),
                     [this](size_t a, size_t b) { return entries_[a].text < entries_[b].text; });

    std::vector<Entry> rows;
    rows.reserve(1 + listSize + strays.size());
    std::vector<int> newRow(pinnedEnd, 0);
    rows.push_back(entries_[0]);
    auto stray = strays.begin();
    auto pin = inList.begin();
    for (size_t i = 0; i < listSize; ++i) {
        const Entry& entry = (*list)[i];
        for (; stray != strays.end() && !(entry.text < entries_[*stray].text); ++stray) {
            newRow[*stray] = int(rows.size());
            rows.push_back(entries_[*stray]);
        }
        if (pin != inList.end() && pin->first == i)
            newRow[(pin++)->second] = int(rows.size());
        rows.push_back(entry);
    }
    for (; stray != strays.end(); ++stray) {
        newRow[*stray] = int(rows.size());
        rows.push_back(entries_[*stray]);
    }

    // The rows the list adds come last at first, then every row is put in
    // its place: the boxes hold their current rows as persistent indexes,
    // which follow their entries to the new rows.
    if (rows.size() > pinnedEnd) {
        beginInsertRows(QModelIndex(), int(pinnedEnd), int(rows.size()) - 1);
        entries_.resize(rows.size());
        endInsertRows();
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    entries_ = std::move(rows);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before) {
        const size_t row = size_t(index.row());
        after << this->index(row < pinnedEnd ? newRow[row] : int(row), 0);
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
