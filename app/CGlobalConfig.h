#pragma once

#include "app/AtomicSave.h"
#include "app/SpinLock.h"

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class ConfigDocument;
class QFileIconProvider;

// The process-wide store of the global settings: where the application's and
// the current profile's files live, the settings document ("orvo.config" under
// "user.config") and the variables document ("orvo.variables" under
// "user.variables"). Settings are read from any thread under the config lock;
// everything else is used from the GUI thread.
class CGlobalConfig {
public:
    // Created on first use; null once it has been destroyed at process exit.
    static CGlobalConfig* instance();
    // The start-up creation: registers the global pointer, notes a first start
    // (no profiles folder yet) and loads the profile.
    static CGlobalConfig* createAtStartUp();

    virtual ~CGlobalConfig();

    // Process-wide tables of lower layers that must be freed when the store goes
    // at exit, before anything it owns (the regex engine's tables). Each owner
    // registers its release once; they run in registration order.
    static void addExitRelease(void (*release)());

    // Reads the profile name and prepares both documents; their files are read
    // on first use. False when "profiles.config" could not be read.
    bool load();

    // User layer, shipped layer; a kit's text key ("terminal.text.fontSize")
    // falls back to the global text key ("text.fontSize"); then the default.
    QVariant value(const QByteArray& key, const QVariant& defaultValue = QVariant()) const;
    // The raw write of the option setter: callers announce the change themselves.
    void setValue(const QByteArray& key, const QVariant& value);

    // Writes the modified user layers; false when a write failed. A failure is
    // reported once the config lock is released: a box's event loop may read
    // settings. At quit pass Log, so that no box holds the quit up.
    bool save(SaveFailureReport report = SaveFailureReport::Prompt);
    // Writes the settings document alone (the global settings dialog).
    bool saveSettings(SaveFailureReport report = SaveFailureReport::Prompt);

    // profiles folder + profile name + "/" + name; creates the folder that is to hold it.
    QString userFilePath(const QString& name) const;
    QString systemFilePath(const QString& name) const;
    QByteArray profileName() const { return profileName_; }
    bool isFirstStart() const { return firstStart_; }

    QVariant variable(const QString& name) const;
    QStringList variableNames() const;
    bool setVariable(const QString& name, const QVariant& value);

    QIcon fileIcon(const QString& path);
    static void sortNaturally(QStringList& list);

    SpinLock& configLock() const { return configLock_; }

private:
    CGlobalConfig();

    mutable SpinLock configLock_;
    QByteArray profileName_;
    bool firstStart_ = false;
    std::unique_ptr<QFileIconProvider> iconProvider_;
    std::unique_ptr<ConfigDocument> settings_;
    std::unique_ptr<ConfigDocument> variables_;
};

// The global settings store, set by the start-up; null before.
CGlobalConfig* globalConfig();
