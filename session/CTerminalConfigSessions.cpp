// The saved-session list of the store: finding, changing, grouping, naming
// copies, the menu actions and the recent list.

#include "session/CTerminalConfig.h"

#include "app/ApplicationTheme.h"
#include "session/SessionFields.h"
#include "session/SessionNames.h"

#include <json/value.h>
#include <json/writer.h>

#include <QAction>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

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
    const Json::Value* member = session.isObject() ? session.find(key, key + sizeof key - 1) : nullptr;
    const char* begin = nullptr;
    const char* end = nullptr;
    if (member && member->isString() && member->getString(&begin, &end))
        return end - begin == utf8.size() && std::equal(begin, end, utf8.constData());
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
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return QString::fromStdString(Json::writeString(builder, value));
}

} // namespace

int CTerminalConfig::indexOfSession(const QString& uuid) const
{
    if (uuid.isEmpty() || !userSessions_ || !userSessions_->isArray())
        return -1;
    const QByteArray utf8 = uuid.toUtf8();
    int index = 0;
    for (const Json::Value& session : *userSessions_) {
        if (hasUuid(session, uuid, utf8))
            return index;
        ++index;
    }
    return -1;
}

const Json::Value* CTerminalConfig::findSession(const QString& uuid) const
{
    if (uuid.isEmpty())
        return nullptr;
    if (const Json::Value* saved = firstWithUuid(userSessions_.get(), uuid))
        return saved;
    return firstWithUuid(urlSessions_.get(), uuid);
}

void CTerminalConfig::appendSession(const Json::Value& session)
{
    if (!userSessions_ || !userSessions_->isArray())
        userSessions_ = std::make_unique<Json::Value>(Json::arrayValue);
    userSessions_->append(session);
    sessionsChanged();
}

bool CTerminalConfig::replaceSession(const QString& uuid, const Json::Value& session)
{
    const int index = indexOfSession(uuid);
    if (index < 0)
        return false;
    (*userSessions_)[Json::ArrayIndex(index)] = session;
    sessionsChanged();
    return true;
}

bool CTerminalConfig::saveSession(const Json::Value& session, QString* failure)
{
    const QString uuid = uuidOf(session);
    if (uuid.isEmpty())
        return false;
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
    markSessionViewsDeleted(uuid, (*userSessions_)[Json::ArrayIndex(index)]);
    Json::Value removed;
    const bool removedOne = userSessions_->removeIndex(Json::ArrayIndex(index), &removed);
    sessionsChanged();
    return removedOne;
}

bool CTerminalConfig::removeSessionGroup(const QString& group)
{
    if (!userSessions_ || !userSessions_->isArray())
        return false;
    bool removedAny = false;
    for (Json::ArrayIndex i = userSessions_->size(); i-- > 0;) {
        const Json::Value& session = (*userSessions_)[i];
        if (SessionFields::text(session, "session.group") != group)
            continue;
        markSessionViewsDeleted(uuidOf(session), session);
        Json::Value removed;
        removedAny = userSessions_->removeIndex(i, &removed) || removedAny;
    }
    sessionsChanged();
    return removedAny;
}

bool CTerminalConfig::renameSessionGroup(const QString& oldPath, const QString& newPath, QString* failure)
{
    if (oldPath == newPath || !userSessions_ || !userSessions_->isArray())
        return false;
    bool changed = false;
    for (Json::Value& session : *userSessions_) {
        const QString group = SessionFields::text(session, "session.group");
        if (group == oldPath || group.startsWith(oldPath + '>')) {
            SessionFields::setText(session, "session.group", newPath + group.mid(oldPath.size()));
            changed = true;
        }
    }
    sessionsChanged();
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
    if (userSessions_ && userSessions_->isArray()) {
        for (const Json::Value& session : *userSessions_)
            labels.insert(readSessionLabel(session));
    }
    QString label;
    for (int n = 1; n < INT_MAX; ++n) {
        label = QStringLiteral("%1(%2)").arg(base).arg(n);
        if (!labels.contains(label))
            break;
    }
    const QString newUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    SessionFields::setText(copy, "session.label", label);
    SessionFields::setText(copy, "session.uuid", newUuid);
    appendSession(copy);
    return newUuid;
}

void CTerminalConfig::sessionsChanged()
{
    sessionGroupsKnown_ = false;
    sessionGroups_.clear();
}

QStringList CTerminalConfig::sessionGroups() const
{
    if (sessionGroupsKnown_)
        return sessionGroups_;
    sessionGroupsKnown_ = true;
    QStringList& groups = sessionGroups_;
    if (!userSessions_ || !userSessions_->isArray())
        return groups;
    // Thousands of sessions share a few groups: each distinct text is made
    // into a string once.
    static constexpr char key[] = "session.group";
    std::unordered_set<std::string_view> seen;
    for (const Json::Value& session : *userSessions_) {
        const Json::Value* member = session.isObject() ? session.find(key, key + sizeof key - 1) : nullptr;
        const char* begin = nullptr;
        const char* end = nullptr;
        if (!member || !member->isString() || !member->getString(&begin, &end)) {
            const QString group = SessionFields::text(session, key);
            if (!group.isEmpty() && !groups.contains(group))
                groups.append(group);
        } else if (begin != end && seen.insert(std::string_view(begin, size_t(end - begin))).second) {
            groups.append(QString::fromUtf8(begin, int(end - begin)));
        }
    }
    groups.removeDuplicates();
    if (groups.isEmpty())
        return groups;
    std::sort(groups.begin(), groups.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    groups.prepend(QString());
    return groups;
}

namespace {

QAction* sessionAction(const Json::Value& session, const QString& label, ApplicationTheme* theme)
{
    auto* action = new QAction(label, nullptr);
    if (theme)
        action->setIcon(theme->icon(SessionFields::text(session, "session.icon")));
    action->setData(uuidOf(session));
    action->setProperty("session.group", SessionFields::text(session, "session.group"));
    return action;
}

} // namespace

QList<QAction*> CTerminalConfig::sessionActions() const
{
    QList<QAction*> actions;
    if (!userSessions_ || !userSessions_->isArray())
        return actions;
    ApplicationTheme* theme = ApplicationTheme::instance();
    for (const Json::Value& session : *userSessions_) {
        const QString label = readSessionLabel(session);
        if (!label.isEmpty())
            actions.append(sessionAction(session, label, theme));
    }
    std::sort(actions.begin(), actions.end(), sessionLessThan);
    return actions;
}

QList<QAction*> CTerminalConfig::sessionActions(const QSet<QString>& groups) const
{
    QList<QAction*> actions;
    if (!userSessions_ || !userSessions_->isArray() || groups.isEmpty())
        return actions;
    // The groups are compared in the stored text: most sessions are passed over.
    std::unordered_set<std::string> wanted;
    for (const QString& group : groups)
        wanted.insert(group.toStdString());
    static constexpr char key[] = "session.group";
    ApplicationTheme* theme = ApplicationTheme::instance();
    for (const Json::Value& session : *userSessions_) {
        const Json::Value* member = session.isObject() ? session.find(key, key + sizeof key - 1) : nullptr;
        const char* begin = nullptr;
        const char* end = nullptr;
        bool inGroup = false;
        if (!member || member->isNull())
            inGroup = wanted.count(std::string()) > 0;
        else if (member->isString() && member->getString(&begin, &end))
            inGroup = wanted.count(std::string(begin, end)) > 0;
        else
            inGroup = groups.contains(SessionFields::text(session, key));
        if (!inGroup)
            continue;
        const QString label = readSessionLabel(session);
        if (!label.isEmpty())
            actions.append(sessionAction(session, label, theme));
    }
    std::sort(actions.begin(), actions.end(), sessionLessThan);
    return actions;
}

QStringList CTerminalConfig::recentUrls(bool withTarget)
{
    QStringList urls = CKitConfig::recentUrls();
    for (int i = urls.size() - 1; i >= 0; --i) {
        const QString uuid = urls.at(i);
        if (QUuid(uuid).isNull())
            continue;
        const Json::Value* session = findSession(uuid);
        if (!session) {
            removeRecentUrl(uuid);
            urls.removeAt(i);
            continue;
        }
        const QString url = sessionUrl(uuid, withTarget);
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

void CTerminalConfig::setSessionViewMarker(SessionViewMarker marker)
{
    viewMarker() = std::move(marker);
}

void CTerminalConfig::markSessionViewsDeleted(const QString& uuid, const Json::Value& session)
{
    if (viewMarker())
        viewMarker()(uuid, readSessionLabel(session));
}
