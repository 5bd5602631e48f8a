#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace Json {
class Value;
}
class SpinLock;

// A layered JSON settings document: the user file of the profile (the only
// layer ever written), the shipped file, and a built-in layer that the owner
// fills in memory. Members are whole dotted keys; a dot never means nesting.
// Writing a value equal to the shipped one removes it from the user layer, so
// the user file holds only what differs.
//
// Not thread-safe: the owner serialises access.
class ConfigDocument {
public:
    ConfigDocument();
    ~ConfigDocument();
    ConfigDocument(const ConfigDocument&) = delete;
    ConfigDocument& operator=(const ConfigDocument&) = delete;

    void setSystemPath(const QString& path);
    void setUserPath(const QString& path);
    QString userPath() const { return userPath_; }
    QString systemPath() const { return systemPath_; }

    // User layer, then shipped layer, then built-in layer; a null member counts
    // as absent. Without a value the default passes through the JSON conversion.
    QVariant value(const char* key, const QVariant& defaultValue) const;
    QVariant value(const char* key) const;

    void setValue(const char* key, const QVariant& value);
    void setDefault(const char* key, const QVariant& value);

    QVariant systemRoot() const;
    QVariant userRoot() const;

    bool isModified() const { return modified_; }

    // The user file exists but does not read. A copy of it is kept at once
    // (path + ".damaged"), before anything can write over it; while no copy
    // could be made the file is never written over.
    bool isUserFileDamaged() const;
    // Where that copy is; empty when there is none.
    QString damagedUserCopy() const;
    // Takes the given members into the user layer from the damaged user file,
    // as far as their values can still be read there; they are written at
    // the next save. Returns the keys that the file names but whose values
    // could not be read back.
    QStringList recoverFromDamagedUserFile(const QList<QByteArray>& keys);
    // Writes the user layer when the document was written to; true otherwise.
    // A failure leaves the message for the user in failure: the owner shows it
    // once it no longer holds the lock that serialises this document. Given
    // that lock, the layer is copied under it and written to disk without it.
    bool save(QString* failure = nullptr, SpinLock* lock = nullptr);

private:
    void ensureUserLayer() const;
    void ensureSystemLayer() const;
    // The path of the copy, or empty when none could be made.
    QString keepDamagedUserFile() const;

    QString userPath_;
    QString systemPath_;
    mutable std::unique_ptr<Json::Value> user_;
    mutable std::unique_ptr<Json::Value> system_;
    std::unique_ptr<Json::Value> builtIn_;
    mutable bool userLoaded_ = false;
    mutable bool systemLoaded_ = false;
    // The user file existed but did not parse: its text, and whether a copy of
    // it is still to be made (it is not replaced until one was made).
    mutable bool userUnreadable_ = false;
    mutable QByteArray damagedText_;
    mutable QString damagedCopy_;
    mutable bool userDamaged_ = false;
    bool modified_ = false;
};
