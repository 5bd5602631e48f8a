#include "text/storage/RangeWriter.h"

#include "text/storage/CSuperBufferBase.h"
#include "text/storage/FileRewriter.h"

#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>
#include <cerrno>
#include <memory>

QByteArray byteOrderMarkForCodec(const QByteArray& codecName)
{
    const QByteArray name = codecName.toUpper();
    if (name == "UTF-8")
        return QByteArray("\xEF\xBB\xBF", 3);
    if (name == "UTF-16BE")
        return QByteArray("\xFE\xFF", 2);
    if (name == "UTF-16LE")
        return QByteArray("\xFF\xFE", 2);
    if (name == "UTF-32BE")
        return QByteArray("\x00\x00\xFE\xFF", 4);
    if (name == "UTF-32LE")
        return QByteArray("\xFF\xFE\x00\x00", 4);
    return QByteArray();
}

RangeWriter::RangeWriter(CSuperBufferBase& storage, QTextCodec* sourceCodec)
    : storage_(storage), sourceCodec_(sourceCodec)
{
}

QString RangeWriter::write(const QString& fileName, bool writeByteOrderMark, QTextCodec* targetCodec, int64_t start,
                           int64_t end) const
{
    if (start < 0 || end < start || end > storage_.length())
        return QStringLiteral("The range %1 to %2 lies outside the text of %3 bytes.")
            .arg(start)
            .arg(end)
            .arg(storage_.length());
    if (!storage_.readError().isEmpty())
        return storage_.readError();
    QTextCodec* source = sourceCodec_ ? sourceCodec_ : QTextCodec::codecForName("UTF-8");
    QTextCodec* target = targetCodec ? targetCodec : source;
    const bool sameCodec = target == source || target->name() == source->name();

    FileRewriter file;
    if (!file.begin(fileName)) {
        const QString folder = QFileInfo(fileName).absolutePath();
        const int why = file.errorNumber();
        // A folder that refuses the new file is its own reason.
        if (file.failedStage() == FileRewriter::Stage::Create && (why == EACCES || why == EPERM || why == EROFS))
            return QStringLiteral("The file \"%1\" was not saved: the folder \"%2\" is not writable, so no temporary "
                                  "file could be made beside it (%3).")
                .arg(fileName, folder, file.errorString());
        return QStringLiteral("The file \"%1\" cannot be saved: %2.").arg(fileName, file.errorString());
    }
    // Written over in place, the file no longer holds the bytes a text loaded
    // from it reads: the text reads them from the safe copy instead.
    if (file.way() == FileRewriter::Way::InPlace)
        storage_.rewritingInPlace(file);

    std::unique_ptr<QTextEncoder> encoder(target->makeEncoder(QTextCodec::IgnoreHeader));
    std::unique_ptr<QTextDecoder> decoder(source->makeDecoder(QTextCodec::IgnoreHeader));
    bool ok = true;
    bool markWritten = false;
    if (writeByteOrderMark) {
        const QByteArray mark = byteOrderMarkForCodec(target->name());
        if (!mark.isEmpty()) {
            ok = file.write(mark.constData(), mark.size());
            markWritten = true;
        }
    }
    std::unique_ptr<char[]> buffer(new char[kPieceSize]);
    // Stretches of the storage's own file go from file to file inside the
    // kernel: a huge file saved after a small edit is copied once, not read
    // into this process and written out again.
    bool kernelCopy = sameCodec;
    for (int64_t position = start; ok && position < end;) {
        bool fromFile = false;
        const int64_t run = kernelCopy ? storage_.runAt(position, end, &fromFile) : end - position;
        if (fromFile) {
            const int64_t copied = storage_.copyFromFile(position, run, file);
            position += copied;
            if (file.failed() || !storage_.readError().isEmpty()) {
                ok = !file.failed();
                break;
            }
            // No copy in the kernel between these two files: read and write the rest.
            if (copied < run)
                kernelCopy = false;
            continue;
        }
        const int64_t n = std::min(run, kPieceSize);
        if (storage_.getCharRange(buffer.get(), position, n) != n) {
            file.fail(QStringLiteral("the text could not be read"));
            ok = false;
            break;
        }
        if (sameCodec) {
            ok = file.write(buffer.get(), n);
        } else {
            // The decoder keeps a character cut by a piece boundary for the next piece.
            const QByteArray converted = encoder->fromUnicode(decoder->toUnicode(buffer.get(), static_cast<int>(n)));
            ok = file.write(converted.constData(), converted.size());
        }
        position += n;
    }
    // Bytes read from a file that changed meanwhile must not replace anything.
    const QString readError = storage_.readError();
    if (!readError.isEmpty()) {
        file.discard();
        return readError;
    }
    if (!ok || !file.commit())
        return QStringLiteral("The file \"%1\" was not saved: %2.").arg(fileName, file.errorString());
    const bool exactCopy = !markWritten && sameCodec && start == 0 && end == storage_.length();
    storage_.noteSaved(fileName, exactCopy);
    return QString();
}
