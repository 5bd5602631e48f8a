#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away application folder and profiles folder for one test: shipped
// files are written under the application folder, user files under the profile,
// and the global settings store is loaded from them.
class TestProfile {
public:
    TestProfile();
    ~TestProfile();
    TestProfile(const TestProfile&) = delete;
    TestProfile& operator=(const TestProfile&) = delete;

    QString applicationFolder() const;
    // Ends with a slash.
    QString profilesFolder() const;
    // The folder of the default profile.
    QString profileFolder() const;

    void writeShipped(const QString& relative, const QByteArray& bytes) const;
    // The program's own shipped file, or every file of a shipped folder, as
    // the build copies them ("terminal/terms"); false when none was found.
    bool copyShipped(const QString& relative) const;
    void writeUser(const QString& relative, const QByteArray& bytes) const;
    QByteArray readUser(const QString& relative) const;

    // Loads the global settings store again, as the start-up does.
    void reload() const;

private:
    QTemporaryDir root_;
    QByteArray previousProfiles_;
};
