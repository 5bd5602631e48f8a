/*
 * Answers settings from up to three JSON layers and writes back the user layer alone. Each file is
 * read at the first access that needs it, so the const getters may touch the disk; setting a path
 * just marks its layer for reading. A user file that cannot be used is copied aside on that first
 * read and its text held in memory, from which single members can be recovered. Saving is refused
 * while such a file still stands without a copy.
 */
#include "app/ConfigDocument.h"

#include "app/DebugLog.h"
#include "app/JsonFile.h"
#include "app/JsonSalvage.h"
#include "app/SpinLock.h"

#include <json/value.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

const Json::Value* memberOf(const Json::Value* layer, const char* key)
{
    // A root that is not an object (an array passes the reader) counts as empty.
    if (!layer || !layer->isObject())
        return nullptr;
    const Json::Value* member = layer->find(key, key + std::strlen(key));
    return (member && !member->isNull()) ? member : nullptr;
}

// An invalid variant or a null QString removes the member, while an empty but non-null string is
// stored. A layer that is not an object is replaced by an empty one.
void setJsonMember(std::unique_ptr<Json::Value>& layer, const char* key, const QVariant& value)
{
    if (!layer || !layer->isObject())
        layer = std::make_unique<Json::Value>(Json::objectValue);
    const bool isNull = !value.isValid() || (value.userType() == QMetaType::QString && value.toString().isNull());
    if (isNull)
        layer->removeMember(key);
    else
        (*layer)[key] = jsonFromVariant(value);
}

} // namespace

ConfigDocument::ConfigDocument() = default;
ConfigDocument::~ConfigDocument() = default;

void ConfigDocument::setSystemPath(const QString& path)
{
    systemPath_ = path;
    systemLoaded_ = false;
}

// The next access builds the user layer anew from this path, so changes not yet saved are lost
// from memory.
void ConfigDocument::setUserPath(const QString& path)
{
    userPath_ = path;
    userLoaded_ = false;
}

void ConfigDocument::ensureUserLayer() const
{
    if (userLoaded_)
        return;
    // Set before reading, so that a file that fails is not read and copied again at each access.
    userLoaded_ = true;
    user_ = std::make_unique<Json::Value>();
    userUnreadable_ = false;
    userDamaged_ = false;
    damagedText_.clear();
    damagedCopy_.clear();
    if (userPath_.isEmpty() || !QFileInfo::exists(userPath_))
        return;
    const bool read = readJsonFile(userPath_, *user_);
    if (!read)
        *user_ = Json::Value();
    // Valid JSON is not enough: a file holding just [1] parses, but has no members and is handled
    // as unreadable.
    if (read && user_->isObject())
        return;
    userUnreadable_ = true;
    QFile file(userPath_);
    if (file.open(QIODevice::ReadOnly))
        damagedText_ = file.readAll();
    // Kept now, not at the next save: the next start may not read it either.
    userDamaged_ = keepDamagedUserFile().isEmpty();
}

bool ConfigDocument::isUserFileDamaged() const
{
    ensureUserLayer();
    return userUnreadable_;
}

QString ConfigDocument::damagedUserCopy() const
{
    ensureUserLayer();
    return damagedCopy_;
}

// A recovered value replaces what the user layer holds for that key, so this belongs before any
// setValue() on the same keys. Keys that the salvage neither recovers nor reports as unreadable
// are passed over silently.
QStringList ConfigDocument::recoverFromDamagedUserFile(const QList<QByteArray>& keys)
{
    ensureUserLayer();
    QStringList unreadable;
    if (!userUnreadable_)
        return unreadable;
    for (const QByteArray& key : keys) {
        Json::Value value;
        const JsonSalvage::Found found = JsonSalvage::member(damagedText_, key.constData(), &value);
        if (found == JsonSalvage::Found::Unreadable)
            unreadable.append(QString::fromUtf8(key));
        if (found != JsonSalvage::Found::Recovered)
            continue;
        if (!user_->isObject())
            *user_ = Json::Value(Json::objectValue);
        (*user_)[key.constData()] = value;
        modified_ = true;
    }
    return unreadable;
}

void ConfigDocument::ensureSystemLayer() const
{
    if (systemLoaded_)
        return;
    systemLoaded_ = true;
    system_ = std::make_unique<Json::Value>();
    if (!readJsonFile(systemPath_, *system_))
        *system_ = Json::Value();
}

QVariant ConfigDocument::value(const char* key, const QVariant& defaultValue) const
{
    ensureUserLayer();
    const Json::Value* found = memberOf(user_.get(), key);
    if (!found) {
        ensureSystemLayer();
        found = memberOf(system_.get(), key);
    }
    if (!found)
        found = memberOf(builtIn_.get(), key);
    if (found)
        return variantFromJson(*found);
    return defaultValue.isValid() ? variantFromJson(jsonFromVariant(defaultValue)) : QVariant();
}

// The fallback is the member named "None", looked up through the same layers; without one the
// result is invalid.
QVariant ConfigDocument::value(const char* key) const
{
    return value(key, value("None", QVariant()));
}

void ConfigDocument::setValue(const char* key, const QVariant& value)
{
    ensureUserLayer();
    ensureSystemLayer();
    const Json::Value* shipped = memberOf(system_.get(), key);
    // With 12 shipped, writing 14 stores it and writing 12 again removes it, so the shipped value
    // shows through. JsonCpp compares types as well: a real 12.0 differs from an integer 12 and is
    // stored.
    if (shipped && *shipped == jsonFromVariant(value)) {
        if (user_->isObject())
            user_->removeMember(key);
    } else {
        setJsonMember(user_, key, value);
    }
    modified_ = true;
}

void ConfigDocument::setDefault(const char* key, const QVariant& value)
{
    setJsonMember(builtIn_, key, value);
}

QVariant ConfigDocument::systemRoot() const
{
    ensureSystemLayer();
    return system_->isNull() ? QVariant() : variantFromJson(*system_);
}

QVariant ConfigDocument::userRoot() const
{
    ensureUserLayer();
    return user_->isNull() ? QVariant() : variantFromJson(*user_);
}

bool ConfigDocument::save(QString* failure, SpinLock* lock)
{
    // Readers on other threads wait for the copy only, never for the disk.
    Json::Value root;
    bool damaged = false;
    {
        std::optional<SpinLockGuard> guard;
        if (lock)
            guard.emplace(*lock);
        if (!modified_)
            return true;
        ensureUserLayer();
        damaged = userDamaged_;
        // An untouched layer is null and goes out as an empty object, because a null root would
        // count as damaged at the next read.
        root = user_->isNull() ? Json::Value(Json::objectValue) : *user_;
    }
    // Tries the copy again when the one at load time failed. If the file has gone since, nothing
    // is left to preserve and the write goes ahead.
    if (damaged && QFileInfo::exists(userPath_) && keepDamagedUserFile().isEmpty()) {
        if (failure)
            *failure = QCoreApplication::translate("ConfigDocument", "Could not save config file: \n%1").arg(userPath_);
        return false;
    }
    if (!writeJsonFile(userPath_, root, failure))
        return false;
    // Taken again for the flag alone; the file on disk is now the one just written, so no copy is
    // owed any more.
    std::optional<SpinLockGuard> guard;
    if (lock)
        guard.emplace(*lock);
    userDamaged_ = false;
    return true;
}

// QFile::copy never overwrites, so when an earlier ".damaged" copy exists the new one gets the
// current time added to its name and both remain.
QString ConfigDocument::keepDamagedUserFile() const
{
    QString copy = userPath_ + ".damaged";
    if (QFileInfo::exists(copy))
        copy += QDateTime::currentDateTime().toString("-yyyyMMdd-HHmmss");
    const bool kept = QFile::copy(userPath_, copy);
    // Nobody may be watching the log; open it just long enough for this one line.
    setDebugLogEnabled(true);
    writeDebugLog(kept ? "The settings file " + userPath_.toStdString() +
                                 " could not be read; a copy of it was kept as " + copy.toStdString() + "."
                       : "The settings file " + userPath_.toStdString() +
                                 " could not be read and no copy of it could be kept.");
    setDebugLogEnabled(false);
    damagedCopy_ = kept ? copy : QString();
    return damagedCopy_;
}
