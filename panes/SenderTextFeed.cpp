/*
 * Moves a long string into an editor by a chain of zero-delay timer calls, so other events run
 * between slices. Construction locks the editor and queues the first slice; a refused chunk or the
 * last slice unlocks it.
 */
#include "panes/SenderTextFeed.h"

#include "text/storage/LineEndScanner.h"
#include "text/widgets/TextEdit.h"

#include <QTimer>

#include <algorithm>

SenderTextFeed::SenderTextFeed(TextEdit* edit, const QString& text)
    : QObject(edit)
    , edit_(edit)
    , text_(text)
{
    edit_->setReadOnly(true);
    QTimer::singleShot(0, this, &SenderTextFeed::feedSlice);
}

int SenderTextFeed::sliceEnd(int start) const
{
    int end = start + std::min(kSliceChars, text_.size() - start);
    // With a CR at index 262143 and an LF at 262144, the first slice ends at 262145 and takes
    // both.
    if (end < text_.size()
        && (text_.at(end - 1).isHighSurrogate() || (text_.at(end - 1) == QLatin1Char('\r') && text_.at(end) == QLatin1Char('\n'))))
        ++end;
    return end;
}

void SenderTextFeed::feedSlice()
{
    const int end = sliceEnd(next_);
    const QByteArray bytes = text_.midRef(next_, end - next_).toUtf8();
    LineEndScanner scanner(true);
    if (!edit_->insertLoadedChunk(written_, true, true, bytes, scanner.scan(0, bytes.constData(), bytes.size()))) {
        // The view has told the user that the text is cut short; what is in stays editable.
        edit_->setReadOnly(false);
        deleteLater();
        return;
    }
    // Counts UTF-8 bytes, while next_ counts QChars: "é" adds 2 here but 1 there.
    written_ += bytes.size();
    next_ = end;
    if (next_ < text_.size()) {
        QTimer::singleShot(0, this, &SenderTextFeed::feedSlice);
        return;
    }
    edit_->setReadOnly(false);
    emit filled(edit_);
    deleteLater();
}
