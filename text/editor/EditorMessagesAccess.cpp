// The message rows of text access and position queries: writing the text
// to a file, the selection's text, copying ranges, points and positions,
// word ends, shown lines and folds, outline items, scroll bars and marks.
// Results and parameters are values or typed handles, never addresses.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/CopiedText.h"
#include "text/editor/FoldCommands.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/RowGeometry.h"
#include "text/layout/ScrollState.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

#include <QFontMetricsF>
#include <QPoint>
#include <QTextCodec>

#include <algorithm>
#include <limits>

namespace {

// Answers queries and small commands by checking the variant parameters, calling the document,
// layout or scroll code and wrapping the result as a variant. accessMessage claims a message at
// the start and gives it back only when no case matches, so a refused parameter still counts as
// handled and does not reach another table. The helpers report failure apart from the value, so a
// text that is no number is not mistaken for 0. writeFileRequest stands out by answering with a
// sentence, where empty means success.
bool int64Of(const QVariant& value, int64_t* out)
{
    bool ok = false;
    *out = value.toLongLong(&ok);
    return ok;
}

// Two reals (x in one parameter, y in the other); anything else is refused.
bool coordinatesOf(const QVariant& x, const QVariant& y, Editor::Point* point)
{
    bool okX = false;
    bool okY = false;
    // Both halves are converted before either is judged, so the point is overwritten even when the
    // answer is false.
    point->x = x.toDouble(&okX);
    point->y = y.toDouble(&okY);
    return okX && okY;
}

// A codec named by a text; an invalid variant takes the document's own.
QTextCodec* codecOf(const QVariant& value, QTextCodec* documentCodec, bool* ok)
{
    *ok = true;
    // This path reports ok even if the document has no codec, which is why writeFileRequest tests
    // the pointer as well as the flag.
    if (!value.isValid())
        return documentCodec;
    if (value.userType() == QMetaType::QByteArray || value.userType() == QMetaType::QString) {
        if (QTextCodec* codec = QTextCodec::codecForName(value.toByteArray()))
            return codec;
    }
    *ok = false;
    return nullptr;
}

} // namespace

QString Editor::writeFileRequest(const QVariant& request)
{
    // The caller takes an empty answer for a written file: a request that
    // cannot run must say so rather than answer nothing.
    if (request.userType() != QMetaType::QVariantList)
        return QStringLiteral("The save request is malformed; nothing was written.");
    const QVariantList items = request.toList();
    // The five items are file name, a flag for writeFile, encoding, start and end. The name must
    // be a real QString, so a byte array is refused.
    if (items.size() != 5 || items.at(0).userType() != QMetaType::QString || items.at(0).toString().isEmpty())
        return QStringLiteral("The save request is malformed; nothing was written.");
    bool codecOk = false;
    QTextCodec* codec = codecOf(items.at(2), doc_->textCodec(), &codecOk);
    if (!codecOk || !codec)
        return QStringLiteral("The encoding %1 is not known; nothing was written.").arg(items.at(2).toString());
    int64_t start = 0;
    int64_t end = 0;
    // start == end passes, so an empty range can be saved. This is the last check before
    // writeFile, so up to here a refusal can truthfully say that nothing was written.
    if (!int64Of(items.at(3), &start) || !int64Of(items.at(4), &end) || !isDocumentPosition(start) ||
        !isDocumentPosition(end) || start > end)
        return QStringLiteral("The range to save lies outside the text; nothing was written.");
    return doc_->writeFile(items.at(0).toString(), items.at(1).toBool(), codec, start, end);
}

QVariant Editor::accessMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled)
{
    *handled = true;
    int64_t w = 0;
    int64_t l = 0;
    Point point;
    switch (message) {
    // ---- Text access
    case 30029:
        return QVariant(writeFileRequest(wParam));
    case 30114:
        // No CopiedText is passed, so the answer is just the number copySelectionText returns; the
        // next two cases fill one and answer with its text.
        return QVariant(static_cast<qlonglong>(copySelectionText(nullptr, QByteArray(), true)));
    case 30115: {
        QByteArray separator;
        // A missing separator means an empty one, but a value of any type other than bytes is
        // refused.
        if (wParam.isValid() && !bytesOf(wParam, &separator))
            return QVariant();
        CopiedText copied;
        copySelectionText(&copied, separator, lParam.toBool());
        return QVariant(copied.bytes);
    }
    case 30116: {
        if (wParam.isValid() && wParam.userType() != QMetaType::QString)
            return QVariant();
        QTextCodec* codec = doc_->textCodec();
        // The separator is joined to document bytes and decoded together with them, so it has to
        // be in the document's encoding first; UTF-8 stands in when there is no codec.
        const QByteArray separator = codec ? codec->fromUnicode(wParam.toString()) : wParam.toString().toUtf8();
        CopiedText copied;
        copySelectionText(&copied, separator, lParam.toBool());
        return QVariant(doc_->decodeText(copied.bytes.toStdString()));
    }
    case 2419: {
        if (!int64Of(wParam, &w) || !int64Of(lParam, &l) || !isDocumentPosition(w) || !isDocumentPosition(l) ||
            w > l)
            return QVariant();
        // Tested before textBytes runs, so an oversized range is never read into memory.
        if (l - w > copyLimit()) {
            reportCopyRefused(QStringLiteral("The range of %1 bytes is too large to copy: at most %2 bytes can be "
                                             "copied at once. Nothing was copied.")
                                  .arg(l - w)
                                  .arg(copyLimit()));
            return QVariant();
        }
        CopiedText copied;
        copied.bytes = doc_->textBytes(w, l - w);
        copyTextToClipboard(copied);
        return QVariant();
    }
    case 2420: {
        QByteArray bytes;
        if (!bytesOf(wParam, &bytes))
            return QVariant();
        int64_t length = -1;
        if (lParam.isValid() && !int64Of(lParam, &length))
            return QVariant();
        // A missing length behaves like -1 and stops at the first zero byte, while an explicit
        // length may include zero bytes. For the five bytes a, b, 0, c, d, -1 takes 2, 4 takes a,
        // b, 0, c, and 6 is refused.
        if (length == -1)
            length = static_cast<int64_t>(qstrnlen(bytes.constData(), static_cast<uint>(bytes.size())));
        if (length < 0 || length > bytes.size())
            return QVariant();
        CopiedText copied;
        copied.bytes = bytes.left(static_cast<int>(length));
        copyTextToClipboard(copied);
        return QVariant();
    }

    // ---- Points and positions
    case 2022:
    case 2023:
    case 2561:
    case 2562: {
        if (!coordinatesOf(wParam, lParam, &point))
            return QVariant();
        // The four numbers are two pairs: 2022 and 2023 look for the nearest position, 2561 and
        // 2562 for the start of a character, and the second of each pair sets close. An invalid
        // result is answered as -1.
        const bool close = message == 2023 || message == 2562;
        const int32_t mode = message <= 2023 ? RowGeometry::Nearest : RowGeometry::CharStart;
        const SelectionPosition found = positionFromPoint(point, close, mode, false);
        return QVariant(static_cast<qlonglong>(found.isValid() ? found.position() : -1));
    }
    case 2164:
    case 2165: {
        // A position outside the text answers 0 and is not clamped; 0 is also a possible
        // coordinate, so the caller cannot tell the two apart.
        if (!int64Of(wParam, &w) || w < 0)
            return QVariant(0);
        if (w > doc_->length())
            return QVariant(0);
        const Point p = pointFromPosition(SelectionPosition(w));
        return QVariant(message == 2164 ? p.x : p.y);
    }
    case 2267:
        if (!int64Of(wParam, &w) || !isDocumentPosition(w))
            return QVariant(qlonglong(0));
        return QVariant(static_cast<qlonglong>(doc_->nextWordBoundary(w, 1, lParam.toBool())));
    case 2276: {
        QByteArray styleName;
        QByteArray text;
        if (!bytesOf(wParam, &styleName) || !bytesOf(lParam, &text))
            return QVariant();
        const TextStyle* style = viewStyle_->styleOrFallback(styleName);
        if (!style)
            return QVariant(0.0);
        // The bytes are decoded first because font metrics measure characters, not bytes. The
        // width is returned as a real and not rounded.
        return QVariant(QFontMetricsF(style->font()).horizontalAdvance(doc_->decodeText(text.toStdString())));
    }

    // ---- Shown lines and folds
    case 2226:
    case 2227:
        // The display-line model hides no plain line ranges; the view still refreshes.
        scrollState_->updateScrollBars();
        redrawAll();
        return QVariant();
    case 2228:
        // A line outside the text is reported as visible, and in the next case as not folded, so a
        // stale line number does not look hidden.
        if (!int64Of(wParam, &w) || !isDocumentLine(w))
            return QVariant(true);
        return QVariant(!displayLines_->isPositionHidden(doc_->positionFromLine(w)));
    case 2230:
        if (!int64Of(wParam, &w) || !isDocumentLine(w))
            return QVariant(true);
        // Reads the two-bit field at bits 2 and 3 and answers false for the value 3 alone: flags
        // 12 give 3 and so false, flags 4 give 1 and so true.
        return QVariant(((lineFoldFlags(w, false) >> 2) & 3) != 3);
    case 2236:
        // True when nothing in the whole text is hidden.
        return QVariant(!displayLines_->rangeTouchesHidden(0, doc_->length()));
    case 30055:
        return QVariant(
            foldCommands_->foldAt(wParam.toLongLong(), true, FoldCommands::Unfold, lParam.toBool() ? 1 : 0));
    case 30056:
        if (!int64Of(wParam, &w) || !isDocumentPosition(w))
            return QVariant(false);
        // False means there was nothing to reveal, and the redraw is skipped.
        if (!displayLines_->revealPositionRegions(w))
            return QVariant(false);
        redrawAll();
        return QVariant(true);

    // ---- Outline items
    case 30098: {
        // Preset to -1, so an item whose range is not filled in answers -1 for both ends.
        int64_t start = -1;
        int64_t end = -1;
        doc_->outlineItemRange(static_cast<int>(wParam.toUInt()), &start, &end);
        return QVariantMap{{QStringLiteral("start"), qlonglong(start)}, {QStringLiteral("end"), qlonglong(end)}};
    }

    // ---- Scroll bars and marks
    case 2274:
        if (int64Of(wParam, &w) && w >= 0)
            boundScrollState()->scrollHorizontallyTo(w);
        return QVariant();
    case 30113:
        if (!int64Of(lParam, &l))
            return QVariant();
        // The two directions treat a negative value differently: -5 is ignored horizontally but
        // scrolls to the top vertically.
        if (wParam.toInt() == Tovik::Horizontal && l >= 0)
            boundScrollState()->scrollHorizontallyTo(l);
        else if (wParam.toInt() == Tovik::Vertical)
            setTopDisplayLine(std::max<int64_t>(0, l));
        return QVariant();
    case 30108:
    case 30110:
    case 30111: {
        const int orientation = wParam.toInt();
        // An unknown orientation leaves bar null and answers 0, as does an orientation without a
        // scroll bar.
        const bool known = orientation == Tovik::Horizontal || orientation == Tovik::Vertical;
        QObject* bar = known ? scrollBar(orientation) : nullptr;
        const char* property = message == 30108 ? "maximum" : message == 30110 ? "pageStep" : "value";
        const qlonglong value = bar ? bar->property(property).toLongLong() : 0;
        // The page step is answered as a 32-bit integer, maximum and value as 64-bit ones, so the
        // variant type differs by message.
        return message == 30110 ? QVariant(static_cast<int32_t>(value)) : QVariant(value);
    }
    case 30014: {
        const QVariantList names = wParam.toList();
        // The stored type is checked besides the size because toList also converts other lists,
        // such as a QStringList.
        if (wParam.userType() != QMetaType::QVariantList || names.size() != 2 ||
            lParam.userType() != QMetaType::QVariantList)
            return QVariant();
        doc_->setScrollbarMarks(names.at(0).toString(), names.at(1).toString(), lParam.toList());
        return QVariant();
    }
    default:
        *handled = false;
        return QVariant();
    }
}
