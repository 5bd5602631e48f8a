#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace Json {
class Value;
}

// One user file whose root is a JSON array ("user.sessions", "quickbar.config"):
// read whole, written whole and atomically. A file that is there but does not
// read as an array is damaged: a copy of it is kept beside it before anything
// may replace it, and while no copy could be kept, saving fails and leaves the
// file alone. What went wrong is a message for the user, never a silent false.
class JsonArrayFile {
public:
    enum class LoadResult { Loaded, Missing, Damaged };

    explicit JsonArrayFile(QString path);

    // On Loaded the root is the file's array; otherwise it is left as it was.
    LoadResult load(Json::Value& root);
    // The same for a reader of the file's bytes, which tells whether they
    // hold an array.
    LoadResult load(const std::function<bool(const QByteArray& bytes)>& read);
    // Objects go out with their members in byte order of their names (the JSON
    // library keeps them so). False with the message in failure when the file
    // was not written; the old file is then as it was.
    bool save(const Json::Value& root, QString* failure);
    // The same with the array already written out.
    bool save(const QByteArray& bytes, QString* failure);

    QString path() const { return path_; }
    // Why the last load found the file damaged; empty when it did not.
    QString problem() const { return problem_; }
    // Where the damaged file's copy was kept; empty when none was made.
    QString keptCopy() const { return keptCopy_; }

private:
    bool keepDamagedCopy();

    QString path_;
    QString problem_;
    QString keptCopy_;
    bool damaged_ = false;
};
