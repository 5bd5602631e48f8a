// The editor core's clipboard on Qt: selection text becomes mime data with
// markers for line and column copies, and clipboard text comes back as one
// paste. On X11 the selection clipboard (PRIMARY) works beside CLIPBOARD.
#include "text/widgets/EditorPlatform.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QStringList>
#include <QTextCodec>

namespace {
const QString kOwnLineMarker = QStringLiteral("TovikEditLineSelect");
const QString kOwnColumnMarker = QStringLiteral("TovikEditColumnSelect");
const QStringList kForeignLineMarkers{
    QStringLiteral("MSDEVLineSelect"),
    QStringLiteral("VisualStudioEditorOperationsLineCutCopyClipboardTag"),
    QStringLiteral("application/x-qt-windows-mime;value=\"VisualStudioEditorOperationsLineCutCopyClipboardTag\""),
};
const QStringList kForeignColumnMarkers{
    QStringLiteral("MSDEVColumnSelect"),
    QStringLiteral("application/x-qt-windows-mime;value=\"MSDEVColumnSelect\""),
};

// Our own marker anywhere in a format's name counts; foreign ones only as they stand.
bool hasMarker(const QMimeData* data, const QString& own, const QStringList& foreign)
{
    if (!data)
        return false;
    for (const QString& format : data->formats()) {
        if (format.contains(own) || foreign.contains(format))
            return true;
    }
    return false;
}
} // namespace

QByteArray EditorPlatform::toDocumentBytes(const QString& text) const
{
    const QTextCodec* codec = document() ? document()->textCodec() : nullptr;
    return codec ? codec->fromUnicode(text) : text.toUtf8();
}

QString EditorPlatform::fromDocumentBytes(const QByteArray& bytes) const
{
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
    data->setData(kOwnLineMarker, QByteArray());
    data->setData(kForeignLineMarkers[0], QByteArray());
    data->setData(kForeignLineMarkers[1], QByteArray());
}

void EditorPlatform::addRectangularMarkers(QMimeData* data)
{
    data->setData(kOwnColumnMarker, QByteArray());
    data->setData(kForeignColumnMarkers[0], QByteArray());
}

void EditorPlatform::copyToModeClipboard(const CopiedText& text, QClipboard::Mode mode)
{
    auto* data = new QMimeData;
    data->setText(fromDocumentBytes(text.bytes));
    if (text.isLineCopy())
        addLineMarkers(data);
    if (text.isColumnCopy())
        addRectangularMarkers(data);
    emit aboutToCopy(data);
    QApplication::clipboard()->setMimeData(data, mode);
}

bool EditorPlatform::pasteFromMode(QClipboard::Mode mode)
{
    const QMimeData* data = QApplication::clipboard()->mimeData(mode);
    const bool lineCopy = isLineCopy(data);
    const bool column = isRectangularCopy(data);
    const QString text = data ? data->text() : QString();
    const QByteArray bytes = toDocumentBytes(text);
    emit aboutToPaste(text);
    insertPastedText(bytes.constData(), bytes.size(), lineCopy, column, false);
    return false;
}

void EditorPlatform::copy()
{
    CopiedText text;
    copySelectionText(&text, QByteArray(), false);
    copyToModeClipboard(text, QClipboard::Clipboard);
}

void EditorPlatform::paste()
{
    pasteFromMode(QClipboard::Clipboard);
}

void EditorPlatform::claimSelection()
{
    if (!QApplication::clipboard()->supportsSelection() || selection().isEmpty(true))
        return;
    CopiedText text;
    copySelectionText(&text, QByteArray(), true);
    copyToModeClipboard(text, QClipboard::Selection);
}

void EditorPlatform::copyToClipboard(const QByteArray& bytes)
{
    CopiedText text;
    text.bytes = bytes;
    copyTextToClipboard(text);
}

void EditorPlatform::copyTextToClipboard(const CopiedText& text)
{
    copyToModeClipboard(text, QClipboard::Clipboard);
}
