// The editor core's clipboard on Qt: selection text becomes mime data with
// markers for line and column copies, and clipboard text comes back as one
// paste. On X11 the selection clipboard (PRIMARY) works beside CLIPBOARD.
#include "text/widgets/EditorPlatform.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/widgets/EditorWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QStringList>
#include <QTextCodec>

#include <memory>
#include <new>

namespace {
const QString kOwnLineMarker = QStringLiteral("TovikEditLineSelect");
// Each kind has a marker of its own, because hasMarker looks for the own marker inside longer
// format names. Neither of these two may therefore become part of the other, or a column copy
// would also count as a line copy.
const QString kOwnColumnMarker = QStringLiteral("TovikEditColumnSelect");
// The order matters: addLineMarkers writes entries 0 and 1 by index. The third is the second
// wrapped in Qt's Windows mime naming, and is only recognised, never written here.
const QStringList kForeignLineMarkers{
    QStringLiteral("MSDEVLineSelect"),
    QStringLiteral("VisualStudioEditorOperationsLineCutCopyClipboardTag"),
    QStringLiteral("application/x-qt-windows-mime;value=\"VisualStudioEditorOperationsLineCutCopyClipboardTag\""),
};
// Entry 0 is the one addRectangularMarkers writes; the wrapped form after it serves recognition
// only.
const QStringList kForeignColumnMarkers{
    QStringLiteral("MSDEVColumnSelect"),
    QStringLiteral("application/x-qt-windows-mime;value=\"MSDEVColumnSelect\""),
};

// Our own marker anywhere in a format's name counts; foreign ones only as they stand.
bool hasMarker(const QMimeData* data, const QString& own, const QStringList& foreign)
{
    // Both callers hand their pointer on unchecked, so a clipboard or drag without data ends here
    // as "no marker".
    if (!data)
        return false;
    for (const QString& format : data->formats()) {
        // The two tests differ: the first is a substring search in the format, the second asks
        // whether the list holds an equal string. A format of
        // application/x-qt-windows-mime;value="TovikEditLineSelect" passes the first, while a
        // wrapped foreign name passes only because the list spells it out.
        if (format.contains(own) || foreign.contains(format))
            return true;
    }
    return false;
}
} // namespace

QByteArray EditorPlatform::toDocumentBytes(const QString& text) const
{
    const QTextCodec* codec = document() ? document()->textCodec() : nullptr;
    // Without a document or codec the bytes are UTF-8, the same fallback fromDocumentBytes uses,
    // so text survives the round trip.
    return codec ? codec->fromUnicode(text) : text.toUtf8();
}

bool EditorPlatform::documentCanHold(const QString& text) const
{
    const QTextCodec* codec = document() ? document()->textCodec() : nullptr;
    if (!codec)
        return true;
    // A trial conversion whose bytes are thrown away; only the counts in the state matter.
    // IgnoreHeader keeps a byte order mark out of it.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    codec->fromUnicode(text.constData(), text.size(), &state);
    // Characters left over count as a failure too, such as the first half of a surrogate pair at
    // the end of the text.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QString EditorPlatform::fromDocumentBytes(const QByteArray& bytes) const
{
    // A single ASCII byte skips the decoder: 0x41 becomes "A" directly. The cast is needed because
    // char may be signed, and 0xE9 would then be negative and pass the comparison.
    if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < 0x80)
        return QString(QChar(bytes[0]));
    return document() ? document()->decodeBytes(bytes.constData(), bytes.size()) : QString::fromUtf8(bytes);
}

bool EditorPlatform::isLineCopy(const QMimeData* data)
{
    return hasMarker(data, kOwnLineMarker, kForeignLineMarkers);
}

bool EditorPlatform::isRectangularCopy(const QMimeData* data)
{
    return hasMarker(data, kOwnColumnMarker, kForeignColumnMarkers);
}

void EditorPlatform::addLineMarkers(QMimeData* data)
{
    // The formats carry no data; their presence alone marks the copy.
    data->setData(kOwnLineMarker, QByteArray());
    data->setData(kForeignLineMarkers[0], QByteArray());
    data->setData(kForeignLineMarkers[1], QByteArray());
}

void EditorPlatform::addRectangularMarkers(QMimeData* data)
{
    data->setData(kOwnColumnMarker, QByteArray());
    data->setData(kForeignColumnMarkers[0], QByteArray());
}

bool EditorPlatform::copyToModeClipboard(const CopiedText& text, QClipboard::Mode mode)
{
    // A text of hundreds of megabytes doubles on its way to a string; without
    // the memory for it the copy fails here rather than ending the program.
    std::unique_ptr<QMimeData> data;
    try {
        data.reset(new QMimeData);
        data->setText(fromDocumentBytes(text.bytes));
    } catch (const std::bad_alloc&) {
        reportCopyRefused(QStringLiteral("There is not enough memory to copy the %1 bytes of text. Nothing was "
                                         "copied.")
                              .arg(text.bytes.size()));
        // Nothing has touched the clipboard yet, so its former content stays.
        return false;
    }
    if (text.isLineCopy())
        addLineMarkers(data.get());
    if (text.isColumnCopy())
        addRectangularMarkers(data.get());
    // Listeners get the data complete with text and markers, and before the clipboard has it, so
    // what they add still goes along. The pointer is only lent to them.
    emit aboutToCopy(data.get());
    // QClipboard takes ownership, hence release(); the data must not be used after this call.
    QApplication::clipboard()->setMimeData(data.release(), mode);
    return true;
}

bool EditorPlatform::copySelectionToMode(QClipboard::Mode mode, const QByteArray& separator)
{
    CopiedText text;
    // A result of 0 or less stops before the clipboard is touched, so an empty selection does not
    // wipe what is there.
    return copySelectionText(&text, separator, true) > 0 && copyToModeClipboard(text, mode);
}

bool EditorPlatform::mayCopyAutomatically()
{
    // Without a target only the size is wanted, so no copy of the text is made for the question.
    const int64_t bytes = copySelectionText(nullptr, QByteArray(), true);
    return bytes > 0 && (bytes > copyLimit() || !automaticCopyCheck_ || automaticCopyCheck_(bytes));
}

bool EditorPlatform::pasteFromMode(QClipboard::Mode mode)
{
    const QMimeData* data = QApplication::clipboard()->mimeData(mode);
    const bool lineCopy = isLineCopy(data);
    const bool column = isRectangularCopy(data);
    const QString text = data ? data->text() : QString();
    // Asked before any signal or edit, so a refused paste leaves the text as it was.
    if (owner_ && owner_->refuseUnwritable(text))
        return false;
    // From here on only the text and the flags read above are used. The mime data belongs to the
    // clipboard and may go away when a listener of aboutToPaste changes the clipboard.
    const QByteArray bytes = toDocumentBytes(text);
    emit aboutToPaste(text);
    insertPastedText(bytes.constData(), bytes.size(), lineCopy, column, false);
    return false;
}

void EditorPlatform::copy()
{
    CopiedText text;
    // Unlike copySelectionToMode this lets a result of 0 through; only a negative one leaves the
    // clipboard alone.
    if (copySelectionText(&text, QByteArray(), false) >= 0)
        copyToModeClipboard(text, QClipboard::Clipboard);
}

void EditorPlatform::paste()
{
    pasteFromMode(QClipboard::Clipboard);
}

void EditorPlatform::claimSelection()
{
    // Platforms without a selection clipboard stop here, before the size of the selection is
    // worked out.
    if (!QApplication::clipboard()->supportsSelection() || selection().isEmpty(true))
        return;
    // Asked before anything is made of the text, which may be huge.
    if (mayCopyAutomatically())
        copySelectionToMode(QClipboard::Selection, QByteArray());
}

void EditorPlatform::copyToClipboard(const QByteArray& bytes)
{
    CopiedText text;
    text.bytes = bytes;
    copyTextToClipboard(text);
}

bool EditorPlatform::copyTextToClipboard(const CopiedText& text)
{
    return copyToModeClipboard(text, QClipboard::Clipboard);
}
