/*
 * Turns stored session settings into a session object of the matching protocol. settingsDocument
 * copies the JSON members into a ConfigDocument, and createSession takes ownership of such a
 * document, adjusts it and moves it into the session it builds.
 */
#include "session/SessionFactory.h"

#include "app/ConfigDocument.h"
#include "app/JsonFile.h"
#include "session/SerialSession.h"
#include "session/ShellSession.h"
#include "session/SshSession.h"
#include "session/TcpSession.h"
#include "session/TelnetSession.h"

#include <json/value.h>

namespace SessionFactory {

// Returns null for a missing document or an unmatched protocol; the document passed in is gone
// either way.
std::unique_ptr<SuperSession> createSession(std::unique_ptr<ConfigDocument> settings)
{
    if (!settings)
        return nullptr;
    const QString protocol = settings->value("session.protocol").toString();
    const QString target = settings->value("session.target").toString();
    // Splits at the first '@': "bob@host" stores target "host" and user "bob", replacing a user
    // set separately. Without '@' both settings stay as they are.
    const int at = target.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        settings->setValue("session.target", target.mid(at + 1));
        settings->setValue("session.user", target.left(at));
    }
    // Ignores case, so "ssh" selects SshSession too.
    auto is = [&protocol](const char* name) { return protocol.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("Tcp"))
        return std::make_unique<TcpSession>(std::move(settings));
    if (is("Telnet"))
        return std::make_unique<TelnetSession>(std::move(settings));
    if (is("SSH"))
        return std::make_unique<SshSession>(std::move(settings));
    if (is("Serial"))
        return std::make_unique<SerialSession>(std::move(settings));
    if (is("Shell"))
        return std::make_unique<ShellSession>(std::move(settings));
    return nullptr;
}

std::unique_ptr<ConfigDocument> settingsDocument(const Json::Value& session)
{
    // A non-object value yields an empty document, since getMemberNames must not be called on an
    // array or a scalar.
    auto document = std::make_unique<ConfigDocument>();
    if (!session.isObject())
        return document;
    for (const std::string& key : session.getMemberNames())
        document->setValue(key.c_str(), variantFromJson(session[key]));
    return document;
}

} // namespace SessionFactory
