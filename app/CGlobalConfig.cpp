/*
 * Holds the program's profile-dependent state: settings, variables, tools and palettes, read from
 * the shipped files under "global/" and from the files of the current profile. createAtStartUp()
 * must run first, since it publishes the store that globalConfig() returns and then loads it;
 * load() settles the profile name before any path inside the profile is built. Settings reads fall
 * back from the stored value to the global text key and then to the built-in defaults, with
 * configLock_ guarding the settings document. Problems met while loading are kept as messages that
 * the caller takes once, and failed saves are reported here.
 */
#include "app/CGlobalConfig.h"

#include "app/AppPaths.h"
#include "app/ConfigDocument.h"
#include "app/DebugLog.h"
#include "app/JsonFile.h"
#include "app/Palette.h"
#include "app/SettingDefaults.h"
#include "app/Tool.h"
#include "app/Tools.h"

#include <json/value.h>

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTemporaryFile>

#include <vector>

namespace {

// Set only by createAtStartUp(), so globalConfig() stays null until then even if instance() has
// already built the store.
CGlobalConfig* globalPointer = nullptr;
// A plain bool without a destructor, so instance() can still read it during static destruction,
// after the store is gone.
bool storeDestroyed = false;

const char* const defaultProfile = "default.v10";

const char saltKey[] = "application.fingerprint";

QString translated(const char* text)
{
    return QCoreApplication::translate("CGlobalConfig", text);
}

// A settings file that does not read loses every setting. The key to the
// stored secrets is taken back from it as far as it can be read (the salt
// it is derived from, the check of the master password and whether there is
// one); the rest is for the user to mend from the kept copy. The message for
// the user, empty when the file read; heldSalt is the file that holds a salt
// that could not be read back.
QString settingsDamage(ConfigDocument& settings, QString* heldSalt)
{
    heldSalt->clear();
    if (!settings.isUserFileDamaged())
        return QString();
    const QStringList unreadable = settings.recoverFromDamagedUserFile(
        {saltKey, "application.masterPasswordVerifier", "application.masterPassword"});
    const QString copy = settings.damagedUserCopy();
    QString text = translated("The settings file \"%1\" could not be read, so every setting is back at its default.")
                       .arg(settings.userPath());
    text += QLatin1Char(' ');
    if (copy.isEmpty())
        text += translated("No copy of it could be kept, so it is left as it is and settings changed now are not saved.");
    else
        text += translated("The damaged file was kept as \"%1\": mend it and put it back to have the settings again.")
                    .arg(copy);
    // There are three outcomes. An unreadable salt makes heldSalt name the kept copy, or the user
    // file itself when no copy could be made; a salt that was read back is announced as such; a
    // file without any salt adds nothing to the message.
    if (unreadable.contains(QLatin1String(saltKey))) {
        *heldSalt = copy.isEmpty() ? settings.userPath() : copy;
        text += QLatin1Char(' ') +
                translated("It holds the master password's salt, which could not be read back: no new master password "
                           "is set while that file is there, so that the stored passwords open again once it is mended.");
    } else if (!settings.value(saltKey, QVariant()).toByteArray().isEmpty()) {
        text += QLatin1Char(' ') +
                translated("The master password's salt was read back from it, so the stored passwords still open.");
    }
    return text;
}

// The name as far as a message can show it: a name of megabytes would
// make a box no one can read.
QString profileNameRefusal(const QByteArray& name, const QString& profilesPath)
{
    constexpr int shown = 80;
    // The bytes are cut before decoding. A UTF-8 character takes at most 4 bytes, so 320 bytes are
    // enough to fill the 80 units shown; the ellipsis is added only when something was left out.
    QString text = QString::fromUtf8(name.left(shown * 4)).left(shown);
    if (text.size() < QString::fromUtf8(name).size())
        text += QChar(0x2026);
    return translated("The profile name \"%1\" in \"%2\" is not a folder inside the profiles folder, so it was "
                      "refused: the profile \"%3\" is used instead.")
        .arg(text, profilesPath, QString::fromLatin1(defaultProfile));
}

std::vector<void (*)()>& exitReleases()
{
    // Never destroyed: releases may be registered and run during static destruction.
    static auto* releases = new std::vector<void (*)()>;
    return *releases;
}

// "terminal.text.fontSize" → "text.fontSize": the first word and its dot go,
// but only when "text." follows right after them.
QByteArray globalTextKey(const QByteArray& key)
{
    // The global key itself, such as "text.fontSize", has no ".text." in it and gives an empty
    // result, so it is not looked up twice.
    if (!key.contains(".text."))
        return {};
    const int dot = key.indexOf('.');
    // Only the first dot counts: "a.b.text.size" gives nothing, because "b." follows that dot and
    // not "text.".
    if (dot <= 0 || !key.mid(dot + 1).startsWith("text."))
        return {};
    const QString word = QString::fromUtf8(key.left(dot));
    for (const QChar c : word) {
        if (!c.isLetterOrNumber() && c != '_')
            return {};
    }
    return key.mid(dot + 1);
}

// A kit's text key that has no built-in value of its own takes that of the
// global text key, as its stored value does.
QVariant builtInValue(const QByteArray& key, const QByteArray& textKey)
{
    // The key's own default wins; the text key is asked only when there is none, and the result is
    // invalid when neither has one.
    const QVariant found = builtInSettingDefault(key);
    return found.isValid() || textKey.isEmpty() ? found : builtInSettingDefault(textKey);
}

} // namespace

// The documents exist from the start because value() and variable() use them without a null check,
// also before load() has run.
CGlobalConfig::CGlobalConfig()
    : iconProvider_(std::make_unique<QFileIconProvider>())
    , tools_(std::make_unique<Tools>())
    , settings_(std::make_unique<ConfigDocument>())
    , variables_(std::make_unique<ConfigDocument>())
{
}

CGlobalConfig::~CGlobalConfig()
{
    // The releases run first, while the members are still alive and globalConfig() and instance()
    // still return the store; only afterwards do both turn null.
    for (void (*release)() : exitReleases())
        release();
    if (globalPointer == this)
        globalPointer = nullptr;
    storeDestroyed = true;
}

void CGlobalConfig::addExitRelease(void (*release)())
{
    std::vector<void (*)()>& releases = exitReleases();
    // Registering the same function again has no effect, so each release runs once, in the order
    // of first registration.
    if (std::find(releases.begin(), releases.end(), release) == releases.end())
        releases.push_back(release);
}

CGlobalConfig* CGlobalConfig::instance()
{
    static CGlobalConfig store;
    // The static object's address outlives the object, so the flag is what keeps callers in static
    // destruction from using a destroyed store.
    return storeDestroyed ? nullptr : &store;
}

CGlobalConfig* CGlobalConfig::createAtStartUp()
{
    CGlobalConfig* store = instance();
    // Published before load(), so that code reached from the loading already finds the store
    // through globalConfig(). The first-start test below also has to come before load(), because
    // load() builds user paths and userFilePath() creates the profile's folder, after which the
    // profiles folder would no longer be empty.
    globalPointer = store;
    // A profiles folder made ahead (an empty folder named by the environment,
    // an installer's) holds no profile yet: the start is still the first.
    store->firstStart_ = QDir(AppPaths::profilesFolder())
                             .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                             .isEmpty();
    store->load();
    return store;
}

CGlobalConfig* globalConfig()
{
    return globalPointer;
}

bool CGlobalConfig::load(const QByteArray& profile)
{
    // Must be cleared before the path below is built: with an empty name userFilePath() points
    // into the profiles folder itself, where "profiles.config" lies, and not into the profile of
    // an earlier load.
    profileName_.clear();
    profileNameRefusal_.clear();
    Json::Value profiles;
    const QString profilesPath = userFilePath("profiles.config");
    const bool profilesRead = readJsonFile(profilesPath, profiles);
    static constexpr char defaultKey[] = "default";
    // The lookup is made on an object only, as jsoncpp does not accept find on other types such as
    // an array. The key's length leaves out the terminating NUL.
    const Json::Value* name =
        profiles.isObject() ? profiles.find(defaultKey, defaultKey + sizeof defaultKey - 1) : nullptr;
    profileName_ = (name && name->isString()) ? QByteArray::fromStdString(name->asString()) : QByteArray(defaultProfile);
    // The argument wins over the name stored in "profiles.config"; an empty stored name ends at
    // the default.
    if (!profile.isEmpty())
        profileName_ = profile;
    if (profileName_.isEmpty())
        profileName_ = defaultProfile;
    // Checked before the name enters any path, since userFilePath() joins it to the profiles
    // folder as it stands. The refusal is logged now and kept for takeProfileNameMessage().
    if (!isProfileName(profileName_)) {
        profileNameRefusal_ = profileNameRefusal(profileName_, profilesPath);
        qWarning("%s", qUtf8Printable(profileNameRefusal_));
        profileName_ = defaultProfile;
    }

    // The new document gets its paths and any recovery from damage before it is swapped in under
    // the lock, so value() on another thread sees either the old document or the finished new one.
    auto settings = std::make_unique<ConfigDocument>();
    settings->setSystemPath(systemFilePath("orvo.config"));
    settings->setUserPath(userFilePath("user.config"));
    settingsDamage_ = settingsDamage(*settings, &heldSalt_);
    {
        SpinLockGuard guard(configLock_);
        settings_ = std::move(settings);
    }

    // A second load (a profile switch) starts the lists afresh, language
    // tools included: the languages add theirs again when they load.
    palettes_.clear();
    tools_->clear();
    const bool palettesRead = loadPalettes();
    const bool toolsRead = loadTools();

    variables_ = std::make_unique<ConfigDocument>();
    variables_->setSystemPath(systemFilePath("orvo.variables"));
    variables_->setUserPath(userFilePath("user.variables"));
    // A damaged settings file does not show in this result; it is told through
    // takeSettingsDamageMessage() alone.
    return profilesRead && palettesRead && toolsRead;
}

bool CGlobalConfig::loadTools()
{
    // Both results are taken before they are combined, so the user's tools load even when the
    // shipped file fails.
    const bool shippedRead = loadSchemeTools(systemFilePath("orvo.tools"), QString());
    const bool userRead = loadSchemeTools(userFilePath("user.tools"), QString());
    return shippedRead && userRead;
}

bool CGlobalConfig::loadSchemeTools(const QString& path, const QString& scheme)
{
    Json::Value root;
    if (!readJsonFile(path, root))
        return false;
    if (!root.isArray()) {
        writeDebugLog(QStringLiteral("Tools: \"%1\" holds no list of tools and was skipped").arg(path).toStdString());
        return false;
    }
    const std::string schemeText = scheme.toStdString();
    // A bad entry is logged by its position, counted from 1, and skipped; the entries after it
    // still load and the result stays true.
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
        const QString entry = QStringLiteral("Tools: entry %1 of \"%2\"").arg(i + 1).arg(path);
        if (!root[i].isObject()) {
            writeDebugLog((entry + QStringLiteral(" is no object and was skipped")).toStdString());
            continue;
        }
        Json::Value object = root[i];
        // The caller's scheme replaces whatever the entry itself says. For the two files of
        // loadTools() that is the empty scheme.
        object["scheme"] = schemeText;
        for (const QString& problem : tools_->addTool(object)->typeProblems())
            writeDebugLog((entry + QStringLiteral(": ") + problem).toStdString());
    }
    return true;
}

bool CGlobalConfig::loadPalettes()
{
    const QDir folder(systemFilePath("palettes"));
    const QStringList names =
        folder.entryList({"*.palette"}, QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    // The load stands left of the && below, so a file that fails does not keep the later ones from
    // being read. With the operands swapped, the first failure would end the loading.
    bool allRead = true;
    for (const QString& name : names)
        allRead = loadPaletteFile(folder.filePath(name)) && allRead;
    const QStringList& reserved = Palette::reservedTriggers();
    palettes_.erase(std::remove_if(palettes_.begin(), palettes_.end(),
                                   [&reserved](const std::shared_ptr<Palette>& palette) {
                                       // Palettes whose trigger is reserved are dropped after all
                                       // files are in, without turning the result false.
                                       return reserved.contains(palette->trigger);
                                   }),
                    palettes_.end());
    return allRead;
}

bool CGlobalConfig::loadPaletteFile(const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root))
        return false;
    // The result tells only whether the file could be read as JSON. Content that is no object, or
    // a palette without a trigger, comment or script, adds nothing and still counts as read.
    if (!root.isObject())
        return true;
    // A missing member and one that is no string both come out as empty text, which the check at
    // the end then rejects for the required three.
    const auto text = [&root](const char* key) {
        const Json::Value& value = root[key];
        return value.isString() ? QString::fromStdString(value.asString()) : QString();
    };
    auto palette = std::make_shared<Palette>();
    palette->trigger = text("trigger").trimmed();
    palette->comment = text("comment").trimmed();
    palette->script = text("script");
    palette->events = Palette::splitEvents(text("events"));
    const Json::Value& filterable = root["filterable"];
    // A palette is filterable unless its file says false; a value of another type counts as
    // absent.
    palette->filterable = filterable.isBool() ? filterable.asBool() : true;
    if (!palette->trigger.isEmpty() && !palette->comment.isEmpty() && !palette->script.isEmpty())
        palettes_.push_back(std::move(palette));
    return true;
}

std::shared_ptr<Tool> CGlobalConfig::findTool(const QString& name) const
{
    const QString wanted = withoutMnemonic(name);
    // The first match in list order wins when several tools show the same name.
    for (const std::shared_ptr<Tool>& tool : tools_->list()) {
        if (tool->displayName() == wanted)
            return tool;
    }
    return nullptr;
}

QStringList CGlobalConfig::toolNames(const QString& name, const QString& scheme) const
{
    const QString wanted = withoutMnemonic(name);
    QStringList names;
    for (const std::shared_ptr<Tool>& tool : tools_->list()) {
        if (tool->scheme() != scheme)
            continue;
        // An empty name takes every tool of the scheme. Names are compared without their mnemonics
        // but returned with them, as the tool holds them.
        if (!name.isEmpty() && withoutMnemonic(tool->name()) != wanted)
            continue;
        names.append(tool->name());
    }
    return names;
}

QVariant CGlobalConfig::value(const QByteArray& key, const QVariant& defaultValue) const
{
    // For "terminal.text.fontSize" the order is: the stored value of that key, the stored
    // "text.fontSize", the built-in default of the full key, the built-in default of
    // "text.fontSize", then defaultValue. A stored global text value therefore beats a built-in
    // default of the specific key.
    SpinLockGuard guard(configLock_);
    QVariant found = settings_->value(key.constData(), QVariant());
    if (found.isValid())
        return found;
    const QByteArray fallback = globalTextKey(key);
    if (!fallback.isEmpty())
        found = settings_->value(fallback.constData(), QVariant());
    if (!found.isValid())
        found = builtInValue(key, fallback);
    return found.isValid() ? found : defaultValue;
}

QVariant CGlobalConfig::setting(const QByteArray& key)
{
    const CGlobalConfig* config = globalConfig();
    // Without a store, before start-up or after its destruction, only the built-in defaults
    // answer, and the result is invalid for a key that has none.
    return config ? config->value(key) : builtInValue(key, globalTextKey(key));
}

void CGlobalConfig::setValue(const QByteArray& key, const QVariant& value)
{
    SpinLockGuard guard(configLock_);
    settings_->setValue(key.constData(), value);
}

bool CGlobalConfig::saveSettings(SaveFailureReport report)
{
    QString failure;
    // The lock is handed to the save and not held here, so that the report below, which may open a
    // box and wait for the user, runs without this function holding it.
    const bool saved = settings_->save(&failure, &configLock_);
    if (!failure.isEmpty())
        reportSaveFailure(failure, report);
    return saved;
}

bool CGlobalConfig::save(SaveFailureReport report)
{
    // The variables are saved even when the settings failed, and each failure is reported
    // separately. configLock_ guards the settings only; no access to variables_ here takes it.
    const bool settingsSaved = saveSettings(report);
    QString failure;
    const bool variablesSaved = variables_->save(&failure);
    if (!failure.isEmpty())
        reportSaveFailure(failure, report);
    return settingsSaved && variablesSaved;
}

QString CGlobalConfig::takeSettingsDamageMessage()
{
    QString message;
    // The swap empties the member, so the message is handed out once and a second call returns an
    // empty string.
    message.swap(settingsDamage_);
    return message;
}

QString CGlobalConfig::takeProfileNameMessage()
{
    QString message;
    message.swap(profileNameRefusal_);
    return message;
}

bool CGlobalConfig::isProfileName(const QByteArray& name)
{
    // A file name has at most 255 bytes on the systems the program runs on.
    constexpr int longest = 255;
    // The length is in bytes, not characters, as the name is held in UTF-8. "." and ".." have no
    // separator but would lead to the profiles folder or its parent.
    if (name.isEmpty() || name.size() > longest || name == "." || name == "..")
        return false;
    return !name.contains('/') && !name.contains('\\') && !name.contains('\0');
}

QString CGlobalConfig::profileFolder() const
{
    // Asking for an empty name yields the folder with its trailing slash, which is cut off here.
    // As with every user path, the folder is created on the way.
    const QString path = userFilePath(QString());
    return path.endsWith('/') ? path.left(path.size() - 1) : path;
}

QString CGlobalConfig::heldMasterKeySalt() const
{
    // A salt in the settings means nothing is held back. Otherwise the file noted by this load is
    // named for as long as it exists, so removing it or mending it in another place ends the hold.
    if (!value(saltKey).toByteArray().isEmpty())
        return QString();
    if (!heldSalt_.isEmpty() && QFileInfo::exists(heldSalt_))
        return heldSalt_;
    // A copy kept at an earlier start.
    QString userPath;
    {
        // Only the path is copied under the lock; the folder listing and file reading below would
        // keep other threads spinning.
        SpinLockGuard guard(configLock_);
        userPath = settings_->userPath();
    }
    const QFileInfo user(userPath);
    const QFileInfoList copies = QDir(user.absolutePath())
                                     .entryInfoList({user.fileName() + QStringLiteral(".damaged*")},
                                                    QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& copy : copies) {
        QFile file(copy.filePath());
        // The copy may not parse, so its raw bytes are searched for the key's name. The first such
        // copy in name order is returned, and an unreadable one is passed over.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(saltKey))
            return copy.filePath();
    }
    return QString();
}

QString CGlobalConfig::userFilePath(const QString& name) const
{
    QString path = AppPaths::profilesFolder();
    // No slash is added before the profile name, so the profiles folder's path has to end with
    // one. With the profile "default.v10", "user.config" becomes "default.v10/user.config" below
    // that folder.
    if (!profileName_.isEmpty())
        path += QString::fromUtf8(profileName_) + '/';
    path += name;
    // Everything up to the last slash is made as a folder, so a name with subfolders gets those as
    // well, and even a path wanted only for reading creates them.
    const int lastSlash = path.lastIndexOf('/');
    AppPaths::makePrivateFolder(path.left(lastSlash));
    return path;
}

QString CGlobalConfig::systemFilePath(const QString& name) const
{
    return AppPaths::applicationFolder() + "/global/" + name;
}

QVariant CGlobalConfig::variable(const QString& name) const
{
    return variables_->value(name.toUtf8().constData(), QVariant());
}

QStringList CGlobalConfig::variableNames() const
{
    QStringList names = variables_->systemRoot().toMap().keys() + variables_->userRoot().toMap().keys();
    // A variable may be in both the shipped and the user's file. The sort brings such pairs
    // together, which the unique step needs, since it drops only neighbouring duplicates.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool CGlobalConfig::setVariable(const QString& name, const QVariant& value)
{
    const QByteArray key = name.toUtf8();
    // Compared with the value now in effect, so setting the same value again stores nothing and
    // returns false.
    if (variables_->value(key.constData(), QVariant()) == value)
        return false;
    variables_->setValue(key.constData(), value);
    return true;
}

QIcon CGlobalConfig::fileIcon(const QString& path)
{
    static QHash<QByteArray, QIcon> iconsBySuffix;
    const QFileInfo info(path);
    // Missing paths and plain files that are not executable share one icon per suffix: "a.tar.gz"
    // is looked up as "gz". Folders and executables go to the provider with their own path, as
    // does a file whose probe could not be created.
    if (!info.exists() || (info.isFile() && !info.isExecutable())) {
        const QByteArray suffix = info.suffix().toUtf8();
        const auto cached = iconsBySuffix.constFind(suffix);
        if (cached != iconsBySuffix.constEnd())
            return *cached;
        QTemporaryFile probe(QDir::tempPath() + "/XXXXXX." + QString::fromUtf8(suffix));
        if (probe.open()) {
            // Copy every pixmap: the provider's icon may refer to the probe file,
            // which is gone once this returns.
            const QIcon providerIcon = iconProvider_->icon(QFileInfo(probe.fileName()));
            QIcon copy;
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                for (const QIcon::State state : {QIcon::On, QIcon::Off}) {
                    for (const QSize& size : providerIcon.availableSizes(mode, state))
                        copy.addPixmap(providerIcon.pixmap(size, mode, state), mode, state);
                }
            }
            iconsBySuffix.insert(suffix, copy);
            return copy;
        }
    }
    return iconProvider_->icon(info);
}

void CGlobalConfig::sortNaturally(QStringList& list)
{
    // The C locale's collator compares plain code points and knows no numeric
    // mode; a process started in it still sorts like a user's locale would.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Runs of digits compare as numbers, so "file2" comes before "file10". Names that differ only
    // in case compare equal, and the stable sort keeps those in their given order.
    collator.setNumericMode(true);
    std::stable_sort(list.begin(), list.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}
