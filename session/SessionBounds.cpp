/*
 * Walks one session object, shortens or removes oversized strings in place and returns what it did
 * as log lines. applyToSession chooses the limit by the top-level key; whatever is neither a
 * sealed secret nor a shown name goes to boundTexts, which descends through arrays and objects.
 * Sizes are UTF-8 bytes, not characters.
 */
#include "session/SessionBounds.h"

#include <json/value.h>

#include <iterator>
#include <string>

namespace {

const char* const shownNames[] = {"session.label", "session.group"};
const char* const sealedSecrets[] = {"session.autoLogin", "session.proxyPassword"};

bool isOneOf(const std::string& key, const char* const* keys, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (key == keys[i])
            return true;
    }
    return false;
}

// Cut at a character's start, never inside a UTF-8 sequence.
std::string cutUtf8(const std::string& text, size_t bytes)
{
    size_t end = bytes;
    // Bytes of the form 10xxxxxx continue a character. If a three-byte character starts at 1023
    // and the limit is 1024, the byte at 1024 is a continuation, so the cut moves back to 1023 and
    // the whole character goes. The text must be at least as long as the limit, which both callers
    // check first.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void boundTexts(Json::Value& value, const QString& where, QStringList& log)
{
    if (value.isString()) {
        const std::string text = value.asString();
        if (text.size() > size_t(SessionBounds::textBytes)) {
            log.append(QStringLiteral("%1: %2 bytes cut to %3").arg(where).arg(text.size()).arg(SessionBounds::textBytes));
            value = cutUtf8(text, SessionBounds::textBytes);
        }
        return;
    }
    if (value.isArray()) {
        for (Json::ArrayIndex i = 0; i < value.size(); ++i)
            boundTexts(value[i], where + QStringLiteral("[%1]").arg(i), log);
    } else if (value.isObject()) {
        // The path grows with each level, so the log can name a nested text; each name in it is
        // held to 64 bytes to keep the line short.
        for (const std::string& name : value.getMemberNames())
            boundTexts(value[name], where + QLatin1Char('.') + QString::fromStdString(name.substr(0, 64)), log);
    }
}

} // namespace

QStringList SessionBounds::applyToSession(Json::Value& session, int number)
{
    QStringList log;
    if (!session.isObject())
        return log;
    const QString which = QStringLiteral("Sessions: session %1").arg(number);
    // getMemberNames returns a copy of the names, so members can be removed inside the loop.
    for (const std::string& key : session.getMemberNames()) {
        const QString where = which + QStringLiteral(", \"%1\"").arg(QString::fromStdString(key.substr(0, 64)));
        // A setting key is a short dotted name; one of this size is no setting.
        if (key.size() > size_t(nameBytes)) {
            log.append(QStringLiteral("%1…: a member named with %2 bytes was dropped").arg(where).arg(key.size()));
            session.removeMember(key);
            continue;
        }
        Json::Value& member = session[key];
        // A value of another type under one of these keys falls through to boundTexts, which
        // bounds the strings inside it as ordinary texts.
        if (member.isString() && isOneOf(key, sealedSecrets, std::size(sealedSecrets))) {
            const size_t size = member.asString().size();
            if (size > size_t(secretBytes)) {
                log.append(QStringLiteral("%1: a sealed secret of %2 bytes was dropped").arg(where).arg(size));
                // member refers into the object and must not be used after this; the size for the
                // log was read before.
                session.removeMember(key);
            }
        } else if (member.isString() && isOneOf(key, shownNames, std::size(shownNames))) {
            const std::string text = member.asString();
            if (text.size() > size_t(nameBytes)) {
                log.append(QStringLiteral("%1: %2 bytes cut to %3").arg(where).arg(text.size()).arg(nameBytes));
                member = cutUtf8(text, nameBytes);
            }
        } else {
            boundTexts(member, where, log);
        }
    }
    return log;
}
