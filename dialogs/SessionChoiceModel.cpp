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
#include <string>
#include <string_view>
#include <utility>

SessionChoiceModel::SessionChoiceModel(const CTerminalConfig* store, Offer offer, QObject* parent)
    : QAbstractListModel(parent)
    , store_(store)
    , offer_(offer)
{
    pinned_.push_back(Entry());
}

SessionChoiceModel::~SessionChoiceModel() = default;

int SessionChoiceModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(rows_.empty() ? pinned_.size() : rows_.size());
}

QVariant SessionChoiceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::UserRole && role != Qt::DecorationRole)
        return QVariant();
    const Entry entry = entryAt(index.row());
    switch (role) {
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
        return entry.text;
    }
}

QModelIndexList SessionChoiceModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                          Qt::MatchFlags flags) const
{
    const QString prefix = value.toString();
    char16_t folded[kKeyLength] = {};
    bool known = !prefix.isEmpty();
    for (size_t i = 0; known && i < kKeyLength && i < size_t(prefix.size()); ++i) {
        const QChar c = prefix.at(int(i));
        known = !c.isSurrogate();
        folded[i] = c.toCaseFolded().unicode();
    }
    if (!known || rows_.empty() || !list_ || list_->keys.empty() || (flags & 0x0F) != Qt::MatchStartsWith
        || (flags & Qt::MatchCaseSensitive) || (role != Qt::DisplayRole && role != Qt::EditRole)
        || start.parent().isValid())
        return QAbstractListModel::match(start, role, value, hits, flags);
    // The walk of the model's own search: from the start to the end, then
    // from the top to the start where it wraps.
    QModelIndexList found;
    const bool wrap = flags & Qt::MatchWrap;
    int from = start.row();
    int to = rowCount();
    for (int pass = 0; pass < (wrap ? 2 : 1); ++pass) {
        for (int row = from; row < to && (hits == -1 || found.size() < hits); ++row) {
            if (rowStartsWith(row, prefix, folded))
                found.append(index(row, 0));
        }
        from = 0;
        to = start.row();
    }
    return found;
}

bool SessionChoiceModel::rowStartsWith(int row, const QString& prefix, const char16_t* folded) const
{
    const int code = rows_[size_t(row)];
    if (code < 0)
        return pinned_[size_t(-1 - code)].text.startsWith(prefix, Qt::CaseInsensitive);
    const char16_t* key = &list_->keys[size_t(code) * kKeyLength];
    if (key[0] != kUnknownKey) {
        const size_t compared = std::min(kKeyLength, size_t(prefix.size()));
        if (!std::equal(folded, folded + compared, key))
            return false;
        if (size_t(prefix.size()) <= kKeyLength)
            return true;
    }
    return listed(code).text.startsWith(prefix, Qt::CaseInsensitive);
}

namespace {

// The members an entry is made of, in the order entryOf takes them.
const char* const entryKeys[] = {"session.protocol", "session.uuid", "session.label", "session.group",
                                 "session.icon"};
constexpr int entryKeyCount = int(std::size(entryKeys));
// Those the order is made of: all but the icon.
constexpr int orderKeyCount = entryKeyCount - 1;

// The text a session is offered under, from its members as entryKeys lists
// them; empty when it is not offered.
QString offeredText(SessionChoiceModel::Offer offer, const QString* members, const std::function<QString()>& readLabel)
{
    const QString& protocol = members[0];
    if (offer == SessionChoiceModel::LabelledSshSession
        && protocol.compare(QLatin1String("SSH"), Qt::CaseInsensitive) != 0)
        return QString();
    if (members[1].isEmpty())
        return QString();
    const QString label = offer == SessionChoiceModel::LabelledSshSession || !members[2].isEmpty() ? members[2]
                                                                                                   : readLabel();
    if (label.isEmpty())
        return QString();
    const QString& group = members[3];
    return group.isEmpty() ? label : group + QLatin1String(" / ") + label;
}

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void appendUtf8(std::string_view bytes, std::u16string* out)
{
    if (isAscii(bytes)) {
        out->append(bytes.begin(), bytes.end());
        return;
    }
    const QString text = QString::fromUtf8(bytes.data(), int(bytes.size()));
    out->append(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

// The same from the members' stored bytes (SessionList::plainTexts),
// appended to out: its length, 0 when it is not offered, -1 when only the
// members as texts can tell.
int appendOfferedText(SessionChoiceModel::Offer offer, const std::string_view* members, std::u16string* out)
{
    const std::string_view protocol = members[0];
    // Past ASCII, a comparison without case folds more than letters.
    if (!isAscii(protocol))
        return -1;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (offer == SessionChoiceModel::LabelledSshSession
        && (protocol.size() != 3 || lower(protocol[0]) != 's' || lower(protocol[1]) != 's' || lower(protocol[2]) != 'h'))
        return 0;
    if (members[1].empty())
        return 0;
    const std::string_view label = members[2];
    if (label.empty())
        return offer == SessionChoiceModel::LabelledSshSession ? 0 : -1;
    const std::string_view group = members[3];
    const size_t from = out->size();
    if (!group.empty()) {
        appendUtf8(group, out);
        out->append(u" / ");
    }
    appendUtf8(label, out);
    return int(out->size() - from);
}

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
    entry->text = offeredText(offer, members, readLabel);
    if (entry->text.isEmpty())
        return false;
    entry->uuid = members[1].toLatin1();
    // Sessions share a few icons: each name is kept once.
    entry->icon = *icons->insert(members[4]);
    return true;
}

SessionChoiceModel::Entry SessionChoiceModel::listed(int session) const
{
    const SessionList& sessions = *list_->sessions;
    QString members[entryKeyCount];
    sessions.texts(session, entryKeys, entryKeyCount, members);
    Entry entry;
    entryOf(offer_, members, [&sessions, session] { return sessions.label(session); }, &iconNames_, &entry);
    return entry;
}

SessionChoiceModel::Entry SessionChoiceModel::entryAt(int row) const
{
    if (rows_.empty())
        return pinned_[size_t(row)];
    const int code = rows_[size_t(row)];
    return code >= 0 ? listed(code) : pinned_[size_t(-1 - code)];
}

int SessionChoiceModel::rowOf(const QByteArray& uuid) const
{
    if (rows_.empty()) {
        for (size_t row = 1; row < pinned_.size(); ++row) {
            if (pinned_[row].uuid == uuid)
                return int(row);
        }
        return -1;
    }
    for (size_t row = 1; row < rows_.size(); ++row) {
        const int code = rows_[row];
        if (code >= 0 ? list_->sessions->textIs(code, "session.uuid", uuid) : pinned_[size_t(-1 - code)].uuid == uuid)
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
    const int row = int(pinned_.size());
    beginInsertRows(QModelIndex(), row, row);
    pinned_.push_back(std::move(entry));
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

// An offered session while the list is sorted, its text in its part's texts.
struct KeyedChoice {
    int session;
    const char16_t* text;
    int length;
};

bool keyedChoiceLess(const KeyedChoice& a, const KeyedChoice& b)
{
    return QStringView(a.text, a.length).compare(QStringView(b.text, b.length)) < 0;
}

// The offered sessions of a run of the list, sorted by their texts, which are
// held end to end: one string, not one each.
struct ChoicePart {
    std::u16string texts;
    std::vector<KeyedChoice> keyed;
};

} // namespace

SessionChoiceModel::OfferedList SessionChoiceModel::read(std::shared_ptr<const SessionList> sessions, Offer offer)
{
    const SessionList* list = sessions.get();
    // Read and sorted a part per thread, then merged: on a machine with
    // cores to spare the list is ready a few times sooner.
    const auto readPart = [list, offer](int from, int to) {
        ChoicePart part;
        // Read from the stored text: listing the sessions parses none of them,
        // and most are read without a string made of any member.
        std::string_view stored[orderKeyCount];
        QString members[orderKeyCount];
        for (int i = from; i < to; ++i) {
            int length = list->plainTexts(i, entryKeys, orderKeyCount, stored)
                             ? appendOfferedText(offer, stored, &part.texts)
                             : -1;
            if (length < 0) {
                list->texts(i, entryKeys, orderKeyCount, members);
                const QString text = offeredText(offer, members, [list, i] { return list->label(i); });
                part.texts.append(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
                length = text.size();
            }
            if (length > 0)
                part.keyed.push_back(KeyedChoice{i, nullptr, length});
        }
        // The texts are where they stay only now.
        const char16_t* at = part.texts.data();
        for (KeyedChoice& keyed : part.keyed) {
            keyed.text = at;
            at += keyed.length;
        }
        std::stable_sort(part.keyed.begin(), part.keyed.end(), keyedChoiceLess);

        return part;
    };
    const int size = list ? list->size() : 0;
    // Half the cores at most: the GUI thread and the rest of the machine go on.
    const int parts = std::max(1, std::min({QThread::idealThreadCount() / 2, 4, size / 20000}));
    std::vector<std::future<ChoicePart>> others;
    for (int k = 1; k < parts; ++k)
        others.push_back(std::async(std::launch::async, readPart, int(qint64(size) * k / parts),
                                    int(qint64(size) * (k + 1) / parts)));
    std::vector<ChoicePart> done;
    done.push_back(readPart(0, int(size / parts)));
    std::vector<KeyedChoice> keyed = std::move(done.back().keyed);
    // Parts in the order of the sessions, each merged after the ones before
    // it: entries of equal text keep the order of their sessions.
    for (auto& other : others) {
        done.push_back(other.get());
        const auto middle = keyed.size();
        keyed.insert(keyed.end(), done.back().keyed.begin(), done.back().keyed.end());
        std::inplace_merge(keyed.begin(), keyed.begin() + std::ptrdiff_t(middle), keyed.end(), keyedChoiceLess);
    }
    auto offered = std::make_shared<Offered>();
    offered->sessions = std::move(sessions);
    offered->order.reserve(keyed.size());
    offered->keys.assign(size_t(size) * kKeyLength, 0);
    for (const KeyedChoice& choice : keyed) {
        offered->order.push_back(choice.session);
        char16_t* key = &offered->keys[size_t(choice.session) * kKeyLength];
        for (size_t i = 0; i < kKeyLength && i < size_t(choice.length); ++i) {
            const QChar c(choice.text[i]);
            if (c.isSurrogate()) {
                key[0] = kUnknownKey;
                break;
            }
            key[i] = c.toCaseFolded().unicode();
        }
    }
    return offered;
}

void SessionChoiceModel::prepare(const CTerminalConfig* store, Offer offer)
{
    if (!store)
        return;
    auto& kept = keptChoices<OfferedList>(offer);
    const quint64 version = store->sessionsVersion();
    if (kept.list.valid() && kept.version == version)
        return;
    // The thread reads a copy, which the list keeps: the store's list may
    // change meanwhile. The copy shares the stored text.
    const SessionList* sessions = store->userSessions();
    auto copy = sessions ? std::make_shared<const SessionList>(*sessions) : nullptr;
    kept.keep(version, std::async(std::launch::async, [copy, offer] { return read(copy, offer); }).share());
}

SessionChoiceModel::OfferedList SessionChoiceModel::offered() const
{
    auto& kept = keptChoices<OfferedList>(offer_);
    const quint64 version = store_->sessionsVersion();
    if (!kept.list.valid() || kept.version != version) {
        // Nothing under way for these sessions: read them here.
        const SessionList* sessions = store_->userSessions();
        auto copy = sessions ? std::make_shared<const SessionList>(*sessions) : nullptr;
        const Offer offer = offer_;
        kept.keep(version, std::async(std::launch::deferred, [copy, offer] { return read(copy, offer); }).share());
    }
    return kept.list.get();
}

size_t SessionChoiceModel::lowerBound(const QString& text) const
{
    const std::vector<int>& order = list_->order;
    size_t from = 0;
    size_t count = order.size();
    while (count > 0) {
        const size_t half = count / 2;
        if (listed(order[from + half]).text < text) {
            from += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return from;
}

int SessionChoiceModel::listPlaceOf(const Entry& pinned) const
{
    const std::vector<int>& order = list_->order;
    const SessionList& sessions = *list_->sessions;
    // Its text as it was pinned finds it, unless the session changed since.
    for (size_t at = lowerBound(pinned.text); at < order.size(); ++at) {
        if (listed(order[at]).text != pinned.text)
            break;
        if (sessions.textIs(order[at], "session.uuid", pinned.uuid))
            return int(at);
    }
    for (size_t at = 0; at < order.size(); ++at) {
        if (sessions.textIs(order[at], "session.uuid", pinned.uuid))
            return int(at);
    }
    return -1;
}

void SessionChoiceModel::load()
{
    if (loaded_)
        return;
    loaded_ = true;
    list_ = store_ ? offered() : nullptr;
    const size_t listSize = list_ ? list_->order.size() : 0;
    const size_t pinnedEnd = pinned_.size();

    // The pinned rows stand where the list holds their session; those it does
    // not (one gone since) go by their text, before the list's rows of the
    // same text.
    std::vector<std::pair<size_t, size_t>> inList; // (place in the list, pinned row)
    std::vector<std::pair<size_t, size_t>> strays; // (place in the list, pinned row)
    for (size_t row = 1; row < pinnedEnd; ++row) {
        const int place = listSize ? listPlaceOf(pinned_[row]) : -1;
        if (place >= 0)
            inList.emplace_back(size_t(place), row);
        else
            strays.emplace_back(listSize ? lowerBound(pinned_[row].text) : 0, row);
    }
    std::sort(inList.begin(), inList.end());
    std::stable_sort(strays.begin(), strays.end(), [this](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : pinned_[a.second].text < pinned_[b.second].text;
    });

    std::vector<int> rows;
    rows.reserve(1 + listSize + strays.size());
    std::vector<int> newRow(pinnedEnd, 0);
    rows.push_back(-1);
    auto stray = strays.begin();
    auto pin = inList.begin();
    for (size_t i = 0; i < listSize; ++i) {
        for (; stray != strays.end() && stray->first == i; ++stray) {
            newRow[stray->second] = int(rows.size());
            rows.push_back(-1 - int(stray->second));
        }
        if (pin != inList.end() && pin->first == i)
            newRow[(pin++)->second] = int(rows.size());
        rows.push_back(list_->order[i]);
    }
    for (; stray != strays.end(); ++stray) {
        newRow[stray->second] = int(rows.size());
        rows.push_back(-1 - int(stray->second));
    }

    // The rows the list adds come last at first, then every row is put in
    // its place: the boxes hold their current rows as persistent indexes,
    // which follow their entries to the new rows.
    rows_.resize(pinnedEnd);
    for (size_t row = 0; row < pinnedEnd; ++row)
        rows_[row] = -1 - int(row);
    if (rows.size() > pinnedEnd) {
        beginInsertRows(QModelIndex(), int(pinnedEnd), int(rows.size()) - 1);
        rows_.resize(rows.size(), -1);
        endInsertRows();
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    rows_ = std::move(rows);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before) {
        const size_t row = size_t(index.row());
        after << this->index(row < pinnedEnd ? newRow[row] : int(row), 0);
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
