#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace Json {
class Value;
}

// Turns the sessions that PuTTY saved on this machine into saved sessions of
// the group "Putty sessions". PuTTY keeps one file per session in its
// sessions folder, named by the percent-encoded session name, each line a
// "Name=value" pair with the value names of its Windows registry keys.
class PuttyImport {
public:
    static const char* const groupName;

    // ~/.putty/sessions, or, when that does not exist, the sessions folder
    // under the XDG configuration folder that newer versions use.
    static QString defaultFolder();

    // False when the folder holds no session file; nothing is collected then.
    // A file that names no PuTTY protocol is no saved session (something else
    // left in the folder, a damaged file): it is refused, not imported.
    bool readFolder(const QString& folder);
    // One session from its values; the name is already decoded.
    void addSession(const QString& name, const QMap<QString, QString>& values);

    const std::vector<Json::Value>& sessions() const { return sessions_; }
    // "FILE: reason" for each refused file, in folder order.
    const QStringList& refused() const { return refused_; }

    static QMap<QString, QString> readValues(const QString& path);
    // Empty when the destination is empty.
    static QString tunnelRule(const QString& kind, const QString& port, const QString& destination, bool localOnly);

private:
    std::vector<Json::Value> sessions_;
    QStringList refused_;
};
