/*
 * Loads and saves a JSON array file without losing the bytes of a damaged one. Both load() forms
 * meet in the one taking a reader callback, both save() forms in the one taking bytes. A load
 * records its finding in damaged_, keptCopy_ and problem_, and a later save on the same object
 * relies on them to decide whether the file may be replaced.
 */
#include "session/JsonArrayFile.h"

#include "app/AtomicSave.h"
#include "app/DebugLog.h"
#include "app/JsonFile.h"

#include <json/value.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

QString translatedJsonText(const char* text)
{
    return QCoreApplication::translate("JsonArrayFile", text);
}

} // namespace

JsonArrayFile::JsonArrayFile(QString path)
    : path_(std::move(path))
{
}

JsonArrayFile::LoadResult JsonArrayFile::load(Json::Value& root)
{
    return load([&root](const QByteArray& bytes) {
        Json::Value read = parseJson(bytes);
        if (!read.isArray())
            return false;
        root = std::move(read);
        return true;
    });
}

JsonArrayFile::LoadResult JsonArrayFile::load(const std::function<bool(const QByteArray& bytes)>& read)
{
    problem_.clear();
    keptCopy_.clear();
    damaged_ = false;
    if (path_.isEmpty() || !QFileInfo::exists(path_))
        return LoadResult::Missing;

    QFile file(path_);
    // A file that cannot be opened counts as damaged too; read is not called then.
    if (file.open(QIODevice::ReadOnly) && read(file.readAll()))
        return LoadResult::Loaded;

    damaged_ = true;
    // One arg() call fills both places, so a "%2" inside the path is not taken for a placeholder.
    if (keepDamagedCopy())
        problem_ = translatedJsonText("The file %1 could not be read. A copy of it was kept as %2.")
                       .arg(path_, keptCopy_);
    else
        problem_ = translatedJsonText("The file %1 could not be read, and no copy of it could be kept. "
                                      "It will not be replaced until it can be read or copied.")
                       .arg(path_);
    writeDebugLog(problem_.toStdString());
    return LoadResult::Damaged;
}

bool JsonArrayFile::save(const Json::Value& root, QString* failure)
{
    return save(renderJson(root), failure);
}

// If the load could not keep a copy, each save tries again first, and so can succeed later. If the
// file has vanished meanwhile, there is nothing to keep.
bool JsonArrayFile::save(const QByteArray& bytes, QString* failure)
{
    // The damaged file is only replaced once its bytes are safe elsewhere.
    if (damaged_ && keptCopy_.isEmpty() && QFileInfo::exists(path_) && !keepDamagedCopy()) {
        if (failure)
            *failure = problem_;
        return false;
    }
    // No file to write to is no failure to show.
    if (path_.isEmpty() || !saveUserFileQuietly(path_, bytes, failure))
        return false;
    damaged_ = false;
    return true;
}

bool JsonArrayFile::keepDamagedCopy()
{
    // Never over an earlier copy: that may be the only one of older damage.
    QString copy = path_ + ".damaged";
    // With ".damaged" and ".damaged-1" present, n reaches 2 and the copy becomes ".damaged-2".
    for (int n = 1; QFileInfo::exists(copy); ++n)
        copy = path_ + ".damaged-" + QString::number(n);
    if (!QFile::copy(path_, copy))
        return false;
    keptCopy_ = copy;
    return true;
}
