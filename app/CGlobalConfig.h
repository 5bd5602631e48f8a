#pragma once

#include "app/AtomicSave.h"
#include "app/SpinLock.h"

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class ConfigDocument;
class Palette;
class QFileIconProvider;
class Tool;
class Tools;

// The process-wide store of the global settings: where the application's and
// the current profile's files live, the settings document ("orvo.config" under
// "user.config") and the variables document ("orvo.variables" under
// "user.variables"), the external tools and the command-palette providers.
// Settings are read from any thread under the config lock;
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

    // Reads the profile name, prepares both documents (their files are read on
    // first use) and loads the palettes and the global tools anew. False when
    // "profiles.config", a palette file or a global tools file could not be read.
    // A profile given here is used for this run in place of the one that
    // "profiles.config" names (which is never written).
    bool load(const QByteArray& profile = QByteArray());
    // A name that stays one folder inside the profiles folder: not empty, no
    // slash, backslash or NUL, not "." or "..", and short enough for a file
    // name. Any other is refused: the profile's files would be written
    // elsewhere.
    static bool isProfileName(const QByteArray& name);

    // User layer, shipped layer; a kit's text key ("terminal.text.fontSize")
    // falls back to the global text key ("text.fontSize"); then the built-in
    // value of the key (SettingDefaults.h), then the default.
    QVariant value(const QByteArray& key, const QVariant& defaultValue = QVariant()) const;
    // A setting as the program reads it: through the store once the start-up
    // made it, else the key's built-in value.
    static QVariant setting(const QByteArray& key);
    // The raw write of the option setter: callers announce the change themselves.
    void setValue(const QByteArray& key, const QVariant& value);

    // Writes the modified user layers; false when a write failed. A failure is
    // reported once the config lock is released: a box's event loop may read
    // settings. At quit pass Log, so that no box holds the quit up.
    bool save(SaveFailureReport report = SaveFailureReport::Prompt);
    // Writes the settings document alone (the global settings dialog).
    bool saveSettings(SaveFailureReport report = SaveFailureReport::Prompt);

    // What the user is to be told once about the settings file of the
    // profile (it did not read: what was lost, kept and recovered); empty
    // when it read. Taken once.
    QString takeSettingsDamageMessage();
    // What the user is to be told once about a profile name that was
    // refused (and the profile used instead); empty when none was. Taken once.
    QString takeProfileNameMessage();
    // A file that holds the master password's salt which the settings lack
    // (a damaged settings file or its kept copy); empty when there is none.
    // No new salt is made while there is one: the stored secrets would then
    // stay locked even once the file is mended.
    QString heldMasterKeySalt() const;

    // profiles folder + profile name + "/" + name; creates the folder that is to hold it.
    QString userFilePath(const QString& name) const;
    QString systemFilePath(const QString& name) const;
    QByteArray profileName() const { return profileName_; }
    // profiles folder + profile name, without a trailing slash; created.
    QString profileFolder() const;
    bool isFirstStart() const { return firstStart_; }

    QVariant variable(const QString& name) const;
    QStringList variableNames() const;
    bool setVariable(const QString& name, const QVariant& value);

    // "orvo.tools", then "user.tools", as global tools; true when both were read.
    bool loadTools();
    // Adds every object of one tools file, in file order, with its "scheme" set
    // to the given one. False when the file cannot be read or is not an array.
    bool loadSchemeTools(const QString& path, const QString& scheme);
    // Every "*.palette" file of the shipped "palettes" folder, in name order;
    // the command palette's own triggers are dropped. True when all were read.
    bool loadPalettes();
    // Appends the file's palette when its trigger, comment and script are all
    // given; true when the file was read.
    bool loadPaletteFile(const QString& path);

    // The first tool whose display name equals the name, mnemonics ignored.
    std::shared_ptr<Tool> findTool(const QString& name) const;
    // The names as written (name, else command) of the scheme's tools, only
    // those matching the name when one is given, mnemonics ignored.
    QStringList toolNames(const QString& name, const QString& scheme) const;
    Tools* tools() const { return tools_.get(); }
    const std::vector<std::shared_ptr<Palette>>& palettes() const { return palettes_; }

    QIcon fileIcon(const QString& path);
    static void sortNaturally(QStringList& list);

    SpinLock& configLock() const { return configLock_; }

private:
    CGlobalConfig();

    mutable SpinLock configLock_;
    QByteArray profileName_;
    bool firstStart_ = false;
    std::unique_ptr<QFileIconProvider> iconProvider_;
    std::vector<std::shared_ptr<Palette>> palettes_;
    std::unique_ptr<Tools> tools_;
    std::unique_ptr<ConfigDocument> settings_;
    QString settingsDamage_;
    QString profileNameRefusal_;
    QString heldSalt_;
    std::unique_ptr<ConfigDocument> variables_;
};

// The global settings store, set by the start-up; null before.
CGlobalConfig* globalConfig();
