#pragma once

#include <memory>

namespace Json {
class Value;
}
class ConfigDocument;
class SuperSession;

// Building a session object from a saved session's settings.
namespace SessionFactory {

// The session kind that "session.protocol" names ("Tcp", "Telnet", "SSH",
// "Serial", "Shell", case ignored), owning the document; null, and the
// document dropped, for any other protocol or no document. A target written
// "user@host" is split into "session.user" and "session.target" first.
std::unique_ptr<SuperSession> createSession(std::unique_ptr<ConfigDocument> settings);

// A settings document whose only layer holds the members of a saved session
// object, with no file of its own.
std::unique_ptr<ConfigDocument> settingsDocument(const Json::Value& session);

} // namespace SessionFactory
