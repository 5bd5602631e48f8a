#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The new contents of a file being rewritten by a replace over files:
// written to a temporary file beside the original (with its permissions and
// owner), which takes the original's place only when every byte was written
// and flushed to disk; otherwise the original stays as it was. A link is
// followed, so that its target is rewritten and the link stays a link.
// Paths of any length are handled. One scanner thread owns it.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // False, with the reason in errorString, when no temporary file could be made.
    bool begin(const QString& path);
    bool isOpen() const { return fd_ >= 0; }
    // False once any write failed; later writes are ignored.
    bool write(const char* bytes, int64_t length);
    // Puts the new file in place; false (the original untouched) when a
    // write or the replacement failed.
    bool commit();
    void discard();
    // A reason for failing that the caller knows better (the source changed).
    void fail(const QString& reason);
    QString errorString() const { return error_; }

private:
    void setError(const char* what);
    void closeAll();

    int folder_ = -1;
    int fd_ = -1;
    QByteArray name_;
    QByteArray tempName_;
    bool failed_ = false;
    QString error_;
};
