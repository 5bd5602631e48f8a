// The saved-session list of the store: finding, changing, grouping, naming
// copies, the menu actions and the recent list.

#include "session/CTerminalConfig.h"

#include "app/ApplicationTheme.h"
#include "session/SessionFields.h"
#include "session/SessionList.h"
#include "session/SessionNames.h"

#include <json/value.h>
#include <json/writer.h>

#include <QAction>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>

namespace {

// Finds, changes and lists the saved sessions, which are identified by their "session.uuid".
// Changes to the list end in sessionsChanged(), which takes a new version number and drops the
// group list that sessionGroups() builds on demand. Saving is a separate step: saveSession(),
// setSessionValue() and renameSessionGroup() go on to write the file, while appending, replacing,
// removing and duplicating change memory alone. Menu actions and the recent list are made anew at
// each call.
CTerminalConfig::SessionViewMarker& viewMarker()
{
    static CTerminalConfig::SessionViewMarker marker;
    return marker;
}

QString uuidOf(const Json::Value& session)
{
    return SessionFields::text(session, "session.uuid");
}

// Compares the stored text as it is: a scan of some hundred thousand
// sessions must not make a string of each.
bool hasUuid(const Json::Value& session, const QString& uuid, const QByteArray& utf8)
{
    static constexpr char key[] = "session.uuid";
    // The key is passed as a range, so its terminating zero is left out. The isObject() test comes
    // first because find() does not accept arrays or plain values.
    const Json::Value* member = session.isObject() ? session.find(key, key + sizeof key - 1) : nullptr;
    const char* begin = nullptr;
    const char* end = nullptr;
    if (member && member->isString() && member->getString(&begin, &end))
        return end - begin == utf8.size() && std::equal(begin, end, utf8.constData());
    // Reached when the member is missing or is not a string.
    return uuidOf(session) == uuid;
}

const Json::Value* firstWithUuid(const Json::Value* list, const QString& uuid)
{
    if (!list || !list->isArray())
        return nullptr;
    const QByteArray utf8 = uuid.toUtf8();
    for (const Json::Value& session : *list) {
        if (hasUuid(session, uuid, utf8))
            return &session;
    }
    return nullptr;
}

// Puts grouped sessions before ungrouped ones, then orders by group and by label, ignoring case.
// Group "a" with label "z" comes before group "B" with label "x", and an ungrouped "c" comes last.
// Groups that differ in case alone count as equal here, so their sessions mix by label.
bool sessionLessThan(const QAction* a, const QAction* b)
{
    const QString groupA = a->property("session.group").toString();
    const QString groupB = b->property("session.group").toString();
    if (groupA.isEmpty() != groupB.isEmpty())
        return !groupA.isEmpty();
    if (!groupA.isEmpty()) {
        const int order = groupA.compare(groupB, Qt::CaseInsensitive);
        if (order != 0)
            return order < 0;
    }
    return a->text().compare(b->text(), Qt::CaseInsensitive) < 0;
}

QString oneLineJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation keeps the whole value on one line.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return QString::fromStdString(Json::writeString(builder, value));
}

} // namespace

int CTerminalConfig::indexOfSession(const QString& uuid) const
{
    if (uuid.isEmpty() || !userSessions_)
        return -1;
    return userSessions_->indexOf("session.uuid", uuid);
}

// Looks in the user's sessions first and then in urlSessions_. The pointer leads into one of these
// lists, so copy the session before changing them.
const Json::Value* CTerminalConfig::findSession(const QString& uuid) const
{
    if (uuid.isEmpty())
        return nullptr;
    const int index = indexOfSession(uuid);
    if (index >= 0)
        return &userSessions_->at(index);
    return firstWithUuid(urlSessions_.get(), uuid);
}

void CTerminalConfig::appendSession(const Json::Value& session)
{
    if (!userSessions_)
        userSessions_ = std::make_unique<SessionList>();
    userSessions_->append(session);
    sessionsChanged();
}

// Knows the user's sessions alone; for one found in urlSessions_ it returns false.
bool CTerminalConfig::replaceSession(const QString& uuid, const Json::Value& session)
{
    const int index = indexOfSession(uuid);
    if (index < 0)
        return false;
    userSessions_->replace(index, session);
    sessionsChanged();
    return true;
}

bool CTerminalConfig::saveSession(const Json::Value& session, QString* failure)
{
    const QString uuid = uuidOf(session);
    // This return leaves failure unset.
    if (uuid.isEmpty())
        return false;
    // An unknown uuid is appended, so saving a session from urlSessions_ makes it one of the
    // user's. If the write then fails, the change is not taken back here.
    if (!replaceSession(uuid, session))
        appendSession(session);
    return saveSessions(failure);
}

bool CTerminalConfig::setSessionValue(const QString& uuid, const char* key, const Json::Value& value,
                                      QString* failure)
{
    const Json::Value* found = findSession(uuid);
    if (!found)
        return false;
    Json::Value copy = *found;
    // A missing member reads as null, so removing a key that is not there succeeds without a
    // write.
    if (copy.get(key, Json::Value()) == value)
        return true;
    if (value.isNull())
        copy.removeMember(key);
    else
        copy[key] = value;
    return saveSession(copy, failure);
}

bool CTerminalConfig::removeSession(const QString& uuid)
{
    const int index = indexOfSession(uuid);
    if (index < 0)
        return false;
    // The label must be read before the removal, after which the index means another session or
    // none.
    markSessionViewsDeleted(uuid, userSessions_->label(index));
    userSessions_->remove(index);
    sessionsChanged();
    return true;
}

bool CTerminalConfig::removeSessionGroup(const QString& group)
{
    if (!userSessions_)
        return false;
    bool removedAny = false;
    // Runs from the end because a removal shifts what follows: taking out 1 of 0 to 3 moves 2 and
    // 3 down, and both have been seen already.
    for (int i = userSessions_->size(); i-- > 0;) {
        // Exact match: sessions in subgroups stay, unlike in renameSessionGroup().
        if (userSessions_->text(i, "session.group") != group)
            continue;
        markSessionViewsDeleted(userSessions_->text(i, "session.uuid"), userSessions_->label(i));
        userSessions_->remove(i);
        removedAny = true;
    }
    // Runs even if nothing matched, so a new version number does not prove that the list differs.
    sessionsChanged();
    return removedAny;
}

bool CTerminalConfig::renameSessionGroup(const QString& oldPath, const QString& newPath, QString* failure)
{
    if (oldPath == newPath || !userSessions_)
        return false;
    bool changed = false;
    for (int i = 0; i < userSessions_->size(); ++i) {
        const QString group = userSessions_->text(i, "session.group");
        // The '>' keeps "Work" from also catching "Workshop".
        if (group == oldPath || group.startsWith(oldPath + '>')) {
            Json::Value session = userSessions_->copy(i);
            // Renaming "Work" to "Office" turns "Work>Lab" into "Office" plus ">Lab", so subgroups
            // move along.
            SessionFields::setText(session, "session.group", newPath + group.mid(oldPath.size()));
            userSessions_->replace(i, session);
            changed = true;
        }
    }
    sessionsChanged();
    // False can also mean that no session matched, in which case nothing is written and failure
    // stays unset.
    return changed && saveSessions(failure);
}

QString CTerminalConfig::duplicateSession(const QString& uuid)
{
    const Json::Value* source = findSession(uuid);
    if (!source)
        return QString();
    Json::Value copy = *source;
    const QString base = readSessionLabel(copy);

    QSet<QString> labels;
    if (userSessions_) {
        for (int i = 0; i < userSessions_->size(); ++i)
            labels.insert(userSessions_->label(i));
    }
    QString label;
    // Takes the first free number: if "web(1)" exists, a copy of "web" becomes "web(2)".
    for (int n = 1; n < INT_MAX; ++n) {
        label = QStringLiteral("%1(%2)").arg(base).arg(n);
        if (!labels.contains(label))
            break;
    }
    const QString newUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    SessionFields::setText(copy, "session.label", label);
    // The copy needs its own uuid, or lookups could not tell it from its source. Other fields, the
    // group among them, are carried over.
    SessionFields::setText(copy, "session.uuid", newUuid);
    appendSession(copy);
    return newUuid;
}

quint64 CTerminalConfig::newSessionsVersion()
{
    // One counter serves all stores, so no two of them get the same number. The first one given
    // out is 1.
    static std::atomic<quint64> last{0};
    return ++last;
}

void CTerminalConfig::sessionsChanged()
{
    // Call this after each change to userSessions_, or sessionGroups() keeps returning the old
    // groups.
    sessionsVersion_ = newSessionsVersion();
    sessionGroupsKnown_ = false;
    sessionGroups_.clear();
}

QStringList CTerminalConfig::sessionGroups() const
{
    if (sessionGroupsKnown_)
        return sessionGroups_;
    // Set before the list is looked at, so that an empty result is remembered as well.
    sessionGroupsKnown_ = true;
    QStringList& groups = sessionGroups_;
    if (!userSessions_)
        return groups;
    // Thousands of sessions share a few groups.
    QSet<QString> seen;
    for (int i = 0; i < userSessions_->size(); ++i) {
        const QString group = userSessions_->text(i, "session.group");
        if (!group.isEmpty() && !seen.contains(group)) {
            seen.insert(group);
            groups.append(group);
        }
    }
    if (groups.isEmpty())
        return groups;
    std::sort(groups.begin(), groups.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The empty name goes first, ahead of the sorted groups: "b" and "A" give "", "A", "b". With
    // no groups the list stays empty, without this entry.
    groups.prepend(QString());
    return groups;
}

namespace {

QAction* sessionAction(const SessionList& sessions, int index, const QString& label, const QString& group,
                       ApplicationTheme* theme)
{
    // The action has no parent, so whoever receives it must delete it.
    auto* action = new QAction(label, nullptr);
    if (theme)
        action->setIcon(theme->icon(sessions.text(index, "session.icon")));
    action->setData(sessions.text(index, "session.uuid"));
    // sessionLessThan() reads the group from this property, so it has to be set before sorting.
    action->setProperty("session.group", group);
    return action;
}

} // namespace

QList<QAction*> CTerminalConfig::sessionActions() const
{
    QList<QAction*> actions;
    if (!userSessions_)
        return actions;
    ApplicationTheme* theme = ApplicationTheme::instance();
    for (int i = 0; i < userSessions_->size(); ++i) {
        const QString label = userSessions_->label(i);
        if (!label.isEmpty())
            actions.append(sessionAction(*userSessions_, i, label, userSessions_->text(i, "session.group"), theme));
    }
    std::sort(actions.begin(), actions.end(), sessionLessThan);
    return actions;
}

QList<QAction*> CTerminalConfig::sessionActions(const QSet<QString>& groups) const
{
    QList<QAction*> actions;
    // An empty set selects nothing rather than everything; ungrouped sessions are included when
    // the set holds the empty string.
    if (!userSessions_ || groups.isEmpty())
        return actions;
    ApplicationTheme* theme = ApplicationTheme::instance();
    for (int i = 0; i < userSessions_->size(); ++i) {
        const QString group = userSessions_->text(i, "session.group");
        if (!groups.contains(group))
            continue;
        const QString label = userSessions_->label(i);
        if (!label.isEmpty())
            actions.append(sessionAction(*userSessions_, i, label, group, theme));
    }
    std::sort(actions.begin(), actions.end(), sessionLessThan);
    return actions;
}

QStringList CTerminalConfig::recentUrls(bool withTarget)
{
    QStringList urls = CKitConfig::recentUrls();
    // Goes backwards so that removeAt() does not shift entries still to be visited.
    for (int i = urls.size() - 1; i >= 0; --i) {
        const QString uuid = urls.at(i);
        // Text that is no uuid is a plain address and stays as it is.
        if (QUuid(uuid).isNull())
            continue;
        const Json::Value* session = findSession(uuid);
        if (!session) {
            // The session is gone, so its entry leaves the stored list as well as this copy.
            removeRecentUrl(uuid);
            urls.removeAt(i);
            continue;
        }
        const QString url = sessionUrl(uuid, withTarget);
        // A session without a URL keeps its bare uuid in the result.
        if (url.isEmpty())
            continue;
        Json::Value entry(Json::objectValue);
        entry["text"] = url.toStdString();
        entry["data"] = uuid.toStdString();
        entry["icon"] = SessionFields::text(*session, "session.icon").toStdString();
        urls[i] = oneLineJson(entry);
    }
    return urls;
}

// The marker is shared by the whole process, and setting another replaces it.
void CTerminalConfig::setSessionViewMarker(SessionViewMarker marker)
{
    viewMarker() = std::move(marker);
}

void CTerminalConfig::markSessionViewsDeleted(const QString& uuid, const QString& label)
{
    // With no marker set, sessions are removed without telling their views.
    if (viewMarker())
        viewMarker()(uuid, label);
}
