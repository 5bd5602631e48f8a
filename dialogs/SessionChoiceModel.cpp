#include "dialogs/SessionChoiceModel.h"

#include "app/ApplicationTheme.h"
#include "session/CTerminalConfig.h"
#include "session/SessionFields.h"
#include "session/SessionList.h"
#include "session/SessionNames.h"

#include <json/value.h>

#include <QThread>

#include <algorithm>
#include <chrono>
#include <future>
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
    return entryOf(offer_, members, [&session] { return readSessionLabel(session); }, &iconNames_, entry);
}

bool SessionChoiceModel::entryOf(Offer offer, const QString* members, const std::function<QString()>& readLabel,
                                 QSet<QString>* icons, Entry* entry)
{
    const QString& protocol = members[0];
    if (offer == LabelledSshSession && protocol.compare(QLatin1String("SSH"), Qt::CaseInsensitive) != 0)
        return false;
    const QByteArray uuid = members[1].toLatin1();
    if (uuid.isEmpty())
        return false;
    const QString label = offer == LabelledSshSession || !members[2].isEmpty() ? members[2] : readLabel();
    if (label.isEmpty())
        return false;
    const QString& group = members[3];
    entry->text = group.isEmpty() ? label : group + QLatin1String(" / ") + label;
    entry->uuid = uuid;
    // Sessions share a few icons: each name is kept once.
    entry->icon = *icons->insert(members[4]);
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

namespace {

// The list of each offer with the version of the store's sessions it was
// read from; the reading may be under way on another thread.
template <typename List>
struct KeptChoices {
    quint64 version = 0;
    std::shared_future<List> list;
    // Lists of sessions since changed, still being read: the last handle on
    // a thread's list waits for the thread, which the GUI thread must not.
    std::vector<std::shared_future<List>> superseded;

    void keep(quint64 newVersion, std::shared_future<List> newList)
    {
        const auto done = [](const std::shared_future<List>& old) {
            return old.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        superseded.erase(std::remove_if(superseded.begin(), superseded.end(), done), superseded.end());
        if (list.valid() && !done(list))
            superseded.push_back(std::move(list));
        version = newVersion;
        list = std::move(newList);
    }
};

template <typename List>
KeptChoices<List>& keptChoices(int offer)
{
    static KeptChoices<List> kept[2];
    return kept[offer == SessionChoiceModel::AnySession ? 0 : 1];
}

} // namespace

SessionChoiceModel::Entries SessionChoiceModel::read(const SessionList* sessions, Offer offer)
{
    const auto byText = [](const Entry& a, const Entry& b) { return a.text < b.text; };
    // Read and sorted a part per thread, then merged: on a machine with
    // cores to spare the list is ready a few times sooner.
    const auto readPart = [sessions, offer, byText](int from, int to) {
        std::vector<Entry> part;
        part.reserve(size_t(to - from));
        QSet<QString> icons;
        Entry entry;
        // Read from the stored text: listing the sessions parses none of them.
        QString members[entryKeyCount];
        for (int i = from; i < to; ++i) {
            sessions->texts(i, entryKeys, entryKeyCount, members);
            const auto label = [sessions, i] { return sessions->label(i); };
            if (entryOf(offer, members, label, &icons, &entry))
                part.push_back(std::move(entry));
        }
        std::stable_sort(part.begin(), part.end(), byText);
        return part;
    };
    const int size = sessions ? sessions->size() : 0;
    // Half the cores at most: the GUI thread and the rest of the machine go on.
    const int parts = std::max(1, std::min({QThread::idealThreadCount() / 2, 4, size / 20000}));
    std::vector<std::future<std::vector<Entry>>> others;
    for (int k = 1; k < parts; ++k)
        others.push_back(std::async(std::launch::async, readPart, int(qint64(size) * k / parts),
                                    int(qint64(size) * (k + 1) / parts)));
    auto list = std::make_shared<std::vector<Entry>>(readPart(0, int(size / parts)));
    // Parts in the order of the sessions, each merged after the ones before
    // it: entries of equal text keep the order of their sessions.
    for (auto& other : others) {
        std::vector<Entry> part = other.get();
        const auto middle = list->size();
        list->insert(list->end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        std::inplace_merge(list->begin(), list->begin() + std::ptrdiff_t(middle), list->end(), byText);
    }
    return list;
}

void SessionChoiceModel::prepare(const CTerminalConfig* store, Offer offer)
{
    if (!store)
        return;
    auto& kept = keptChoices<Entries>(offer);
    const quint64 version = store->sessionsVersion();
    if (kept.list.valid() && kept.version == version)
        return;
    // The thread reads a copy: the store's list may change meanwhile. The
    // copy shares the stored text.
    const SessionList* sessions = store->userSessions();
    auto copy = sessions ? std::make_shared<const SessionList>(*sessions) : nullptr;
    kept.keep(version, std::async(std::launch::async, [copy, offer] { return read(copy.get(), offer); }).share());
}

SessionChoiceModel::Entries SessionChoiceModel::offered() const
{
    auto& kept = keptChoices<Entries>(offer_);
    const quint64 version = store_->sessionsVersion();
    if (!kept.list.valid() || kept.version != version) {
        // Nothing under way for these sessions: read them here.
        const SessionList* sessions = store_->userSessions();
        const Offer offer = offer_;
        kept.keep(version,
                  std::async(std::launch::deferred, [sessions, offer] { return read(sessions, offer); }).share());
    }
    return kept.list.get();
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
