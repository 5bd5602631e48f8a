// Inserting the contents of another file into the document, converted to the
// document's encoding, as one undo step under a progress dialog.
#include "editor/EditorView.h"

#include "editor/TextEncodings.h"
#include "kit/KitPrompts.h"
#include "text/widgets/TextViewBars.h"

#include <QCoreApplication>
#include <QFile>
#include <QProgressDialog>
#include <QTextCodec>
#include <QTextDecoder>

#include <memory>

qlonglong EditorView::insertFile(const QString& url, qlonglong position)
{
    // Resolved once, before any dialog or event handling can move the caret.
    if (position == -1)
        position = selectionCaretP(-1);
    // A position past either end is moved to the nearest end; the result counts bytes from here.
    const qlonglong start = std::clamp<qlonglong>(position, 0, length());
    QFile file(url);
    auto fail = [&] {
        TextViewBars::showMessageBar(this, QStringLiteral("FileErrorMessage"), tr("Open file failed!"),
                                     QStringLiteral("%1\n%2").arg(url, file.errorString()), Tovik::ErrorMessage, 0);
        return -1;
    };
    if (!file.open(QIODevice::ReadOnly))
        return fail();
    const qint64 size = file.size();
    QProgressDialog progress(QStringLiteral("%1: %2").arg(tr("Inserting file"), url), tr("Cancel"), 0,
                             static_cast<int>(std::min<qint64>(size, INT_MAX)), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.reset();
    // A converted document holds UTF-8 whatever codec its file has, so the inserted bytes must be
    // UTF-8 too.
    QTextCodec* target = isConvertedToUtf8() || !codec() ? Encoding::utf8Codec() : codec();
    beginUndoAction(QByteArray());
    qlonglong at = start;
    qint64 read = 0;
    bool failed = false;
    QTextCodec* source = nullptr;
    std::unique_ptr<QTextDecoder> decoder;
    QString carried;
    // An empty file skips the loop and gives 0, not -1.
    while (size > 0) {
        // Blocks of 4,194,304 bytes: a file of 10,000,000 takes three reads, the last of
        // 1,611,392.
        QByteArray bytes = file.read(4 << 20);
        if (bytes.isEmpty()) {
            failed = file.error() != QFileDevice::NoError;
            break;
        }
        read += bytes.size();
        // The first block decides the encoding for the whole file. One decoder serves all blocks,
        // as it remembers a character cut by a block's end.
        if (!source) {
            source = Encoding::detectCodec(bytes, nullptr);
            decoder.reset(source->makeDecoder());
        }
        if (source != target) {
            QString text = carried + decoder->toUnicode(bytes.constData(), bytes.size());
            carried.clear();
            // Half a surrogate pair cannot be encoded alone. For U+1F600, a trailing D83D waits
            // here until DE00 arrives with the next block.
            if (read < size && !text.isEmpty() && text.at(text.size() - 1).isHighSurrogate()) {
                carried = text.at(text.size() - 1);
                text.chop(1);
            }
            // Without IgnoreHeader a codec such as UTF-16 would write a byte-order mark before
            // each block, in the middle of the text.
            QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
            bytes = target->fromUnicode(text.constData(), text.size(), &state);
            // Asked for each block that has such characters. No ends the loop, and blocks inserted
            // before it stay.
            if (state.invalidChars > 0 &&
                KitPrompts::question(this, tr("Insert File"),
                                     tr("%1 characters of %2 cannot be written in the encoding %3 of this "
                                        "document and would be replaced. Insert anyway?")
                                         .arg(state.invalidChars)
                                         .arg(url, QString::fromLatin1(target->name())),
                                     QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
                break;
        }
        send(30025, bytes, at);
        at += bytes.size();
        progress.setValue(static_cast<int>(std::min<qint64>(read, INT_MAX)));
        if (progress.isHidden() && read < size)
            progress.show();
        // Lets the dialog see a click on Cancel, which keeps what has been inserted so far.
        QCoreApplication::processEvents();
        if (progress.wasCanceled() || read >= size)
            break;
    }
    // The loop is left only by break or its condition, so the undo step opened above is closed on
    // each path.
    endUndoAction();
    progress.close();
    if (failed)
        return fail();
    return at - start;
}
