// The classic message numbers 2001 to 2651: text, undo, markers and margin
// texts, lines and positions, and view state. Selection numbers go on to
// selectionMessage; the rest of the range answers nothing.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/editor/EditScope.h"
#include "text/editor/FoldCommands.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Serves a long list of editor requests from one switch, reading both parameters once as integers
// and going back to the variants where a case needs another type. Texts come in through
// textParameter and leave through byteString, which copies them. Some cases work only in sequence:
// 2624, 2625 and 2651 store the size and scale that 2626 uses for its image. Others share state
// with the rest of the editor, such as status_, which 2181 and sendMessage set and 2383 reads. In
// hex mode several line and column cases switch to rows of fixed width.
constexpr int32_t kMarkerCount = 32;

// Text given as bytes and a length: an invalid length or -1 takes the bytes up
// to their first zero byte; a length the bytes do not have is refused.
bool textParameter(const QVariant& bytesValue, const QVariant& lengthValue, QByteArray* text)
{
    QByteArray bytes;
    // The target is assigned only after the last check, so a refused call leaves the caller's text
    // as it was.
    if (!Editor::bytesOf(bytesValue, &bytes))
        return false;
    int64_t length = -1;
    if (lengthValue.isValid()) {
        bool ok = false;
        length = lengthValue.toLongLong(&ok);
        // A length that is no number fails here; otherwise it would pass as 0 and yield an empty
        // text.
        if (!ok)
            return false;
    }
    if (length == -1)
        length = static_cast<int64_t>(qstrnlen(bytes.constData(), static_cast<uint>(bytes.size())));
    if (length < 0 || length > bytes.size())
        return false;
    *text = bytes.left(static_cast<int>(length));
    return true;
}

bool isMarkerNumber(int64_t number)
{
    // Numbers 0 to 31, one for each bit of the 32-bit masks that 2046 to 2048 and 2466 exchange.
    return number >= 0 && number < kMarkerCount;
}

} // namespace

QVariant Editor::classicMessage(int32_t message, const QVariant& wParam, const QVariant& lParam)
{
    // A missing or unconvertible parameter reads as 0 here, so a case that must tell it from a
    // real 0 has to examine the variant itself.
    const int64_t w = wParam.toLongLong();
    const int64_t l = lParam.toLongLong();
    switch (message) {
    // ---- Text, undo and clipboard
    case 2004:
        clearAll();
        return QVariant(0);
    case 2006:
    case 2183:
        return QVariant(static_cast<qlonglong>(doc_->length()));
    case 2010:
        // The position at the very end has no byte and therefore no style, so it answers 0, unlike
        // the cases that accept it as a caret position.
        return QVariant(w >= 0 && w < doc_->length() ? doc_->styleAt(w) : 0u);
    case 2011:
        redo(wParam.toInt());
        return QVariant();
    case 2012:
        doc_->setUndoCollection(wParam.toBool());
        return QVariant(0);
    case 2014:
        doc_->setSavePoint();
        return QVariant();
    case 2016:
        // Redo is reported as unavailable while the document is read-only, even if there is
        // history; 2174 does the same for undo.
        return QVariant(doc_->canRedo() && !doc_->isReadOnly());
    case 2019:
        return QVariant(doc_->isUndoCollectionEnabled());
    case 2028:
        return QVariant(static_cast<qlonglong>(doc_->styledEnd()));
    case 2078: {
        QByteArray name;
        // The invalid length cuts the name at its first zero byte, which fits the plain
        // zero-terminated pointer passed on.
        if (textParameter(wParam, QVariant(), &name))
            doc_->beginUndoAction(name.constData());
        return QVariant();
    }
    case 2079:
        doc_->endUndoAction(true);
        return QVariant();
    case 2140:
        return QVariant(doc_->isReadOnly());
    case 2153: {
        // -1 stands for the line of the main caret; any other line outside the text answers an
        // empty byte string.
        const int64_t line = w == -1 ? doc_->lineFromPosition(mainCaret().position()) : w;
        if (!isDocumentLine(line))
            return byteString(nullptr, 0);
        const int64_t start = doc_->positionFromLine(line);
        const int64_t next = line + 1 < doc_->lineCount() ? doc_->positionFromLine(line + 1) : doc_->length();
        // The temporary text lives until the end of this statement, and byteString has copied it
        // by then; the pointer must not be kept beyond it.
        return byteString(doc_->textRange(start, next).c_str(), next - start);
    }
    case 2159:
        return QVariant(doc_->savePointRelation(true) != 0);
    case 2170: {
        QByteArray text;
        if (textParameter(wParam, lParam, &text))
            replaceSelection(text.constData(), text.size(), false);
        return QVariant();
    }
    // ---- Navigation
    case 2013:
        selectAll();
        return QVariant();
    case 2266:
        if (!isDocumentPosition(wParam.toLongLong()))
            return QVariant(qlonglong(0));
        return QVariant(static_cast<qlonglong>(wordStartPosition(wParam.toLongLong(), lParam.toBool())));
    case 2171:
        doc_->setReadOnly(wParam.toBool());
        return QVariant();

    // ---- Editing commands
    case 2001: {
        QByteArray text;
        if (textParameter(wParam, lParam, &text))
            addText(text.constData(), text.size());
        return QVariant();
    }
    case 2177:
        cut();
        return QVariant();
    case 2180:
        deleteForward();
        return QVariant();
    case 2282: {
        QByteArray text;
        if (textParameter(wParam, lParam, &text))
            appendText(-1, text.constData(), text.size());
        return QVariant();
    }
    case 2288:
        // Both line numbers have to exist, otherwise nothing is joined.
        if (isDocumentLine(w) && isDocumentLine(l))
            joinLines(w, l);
        return QVariant();
    case 2289:
        splitLines(wParam.toList());
        return QVariant();
    case 2173:
        return QVariant(canEditSelection());
    case 2174:
        return QVariant(doc_->canUndo() && !doc_->isReadOnly());
    case 2175:
        doc_->deleteUndoHistory();
        return QVariant();
    case 2176:
        undo(wParam.toInt());
        return QVariant();
    case 2178:
        copy();
        return QVariant();
    case 2179:
        paste();
        // Terminal content is left where it is after a paste; other content scrolls to the
        // selection.
        if (contentKind_ != TerminalContent)
            scrollToSelection(-1, true);
        return QVariant();
    case 2181: {
        QByteArray text;
        if (!textParameter(wParam, lParam, &text))
            return QVariant();
        // The scope lasts until the case returns, so it spans both the caret move and the
        // replacement.
        EditScope scope(this, "", 8, 2);
        // Moving the caret to 0 first gives it a position that is valid whatever the length of the
        // new text.
        moveCaretTo(SelectionPosition(0), 0);
        // Replacing an empty text with an empty one is skipped, so it cannot be taken for a
        // refusal and raise the status.
        const bool change = !text.isEmpty() || doc_->length() > 0;
        // A refused text (read-only, too large) must not pass for set.
        if (change && !doc_->replaceRange(0, text.size(), text.constData(), doc_->length()))
            status_ = 1;
        return QVariant();
    }
    case 2182: {
        if (w < 0)
            return byteString(nullptr, 0);
        // A request beyond the end is cut to what exists: 100 bytes of a 40-byte text give 40.
        const int64_t length = std::min(w, doc_->length());
        return byteString(doc_->textRange(0, length).c_str(), length);
    }
    case 2467:
        convertLineEndsOnPaste_ = wParam.toBool();
        return QVariant();
    case 2468:
        return QVariant(convertLineEndsOnPaste_);
    case 2633:
        if (!isDocumentPosition(w) || !isDocumentPosition(l) || w > l)
            return QVariant(qlonglong(0));
        return QVariant(static_cast<qlonglong>(doc_->countCharacters(w, l)));
    case 2645:
        // Compares with the bytes left after w, not with w + l, which could overflow for a huge l.
        // The position test comes first and keeps the difference from going negative. With 10
        // bytes and w at 8, l may be at most 2.
        if (isDocumentPosition(w) && l >= 0 && l <= doc_->length() - w)
            doc_->deleteChars(w, l);
        return QVariant(0);

    // ---- Markers and margin texts
    case 2017:
        return QVariant(static_cast<int32_t>(doc_->lineFromMarkerHandle(wParam.toInt())));
    case 2018:
        doc_->deleteMarkerHandle(wParam.toInt());
        return QVariant();
    case 2043:
        if (!isMarkerNumber(l))
            return QVariant(-1);
        return QVariant(doc_->addMarker(wParam.toInt(), static_cast<int32_t>(l)));
    case 2044:
        if (isDocumentLine(w) && (l == -1 || isMarkerNumber(l)))
            doc_->deleteMarker(w, static_cast<int32_t>(l));
        return QVariant();
    case 2045:
        // -1 takes every marker off every line.
        if (w == -1 || isMarkerNumber(w))
            doc_->deleteAllMarkers(static_cast<int32_t>(w));
        return QVariant();
    case 2046:
        // The mask is answered as a signed number, so a line carrying marker 31 gives a negative
        // value; callers have to read it as bits.
        return QVariant(static_cast<int32_t>(isDocumentLine(w) ? doc_->markerMask(w) : 0u));
    case 2047:
        if (w < 0 || w >= doc_->lineCount())
            return QVariant(-1);
        return QVariant(static_cast<int32_t>(doc_->markerNext(w, static_cast<uint32_t>(lParam.toInt()))));
    case 2048: {
        if (w < 0 || w >= doc_->lineCount())
            return QVariant(-1);
        const uint32_t mask = static_cast<uint32_t>(lParam.toInt());
        for (int64_t line = w; line >= 0; --line)
            if (doc_->markerMask(line) & mask)
                return QVariant(static_cast<qlonglong>(line));
        return QVariant(-1);
    }
    case 2466:
        if (isDocumentLine(w))
            doc_->addMarkerSet(w, static_cast<uint32_t>(lParam.toInt()));
        return QVariant();
    case 2530: {
        QByteArray text;
        if (isDocumentLine(w) && textParameter(lParam, QVariant(), &text))
            doc_->setMarginText(w, text.constData());
        return QVariant();
    }
    case 2531: {
        if (!isDocumentLine(w))
            return byteString(nullptr, 0);
        const Document::MarginTextView view = doc_->marginText(w);
        return byteString(view.text, view.length);
    }
    case 2532:
        if (isDocumentLine(w))
            doc_->setMarginStyle(w, static_cast<int16_t>(lParam.toInt()));
        return QVariant();
    case 2533:
        return byteString(QByteArrayLiteral("text.default"));
    case 2536:
        doc_->clearMarginTexts();
        return QVariant();
    case 2624:
        // Kept for a later 2626, as are the height and the scale, so these have to be sent before
        // the image they describe.
        rgbaImageWidth_ = wParam.toDouble();
        return QVariant();
    case 2625:
        rgbaImageHeight_ = wParam.toDouble();
        return QVariant();
    case 2651:
        rgbaImageScale_ = wParam.toFloat();
        return QVariant();
    case 2040:
        // The symbol is range-checked before it is narrowed; 4294967296 would otherwise turn into
        // symbol 0.
        if (isMarkerNumber(w) && l >= std::numeric_limits<int32_t>::min() && l <= std::numeric_limits<int32_t>::max()) {
            viewStyle_->markers[static_cast<size_t>(w)].symbol = static_cast<int32_t>(l);
            // The largest marker height depends on the marker just changed, so it is worked out
            // again before the redraw uses it.
            viewStyle_->calcLargestMarkerHeight();
            redrawAll();
        }
        return QVariant();
    case 2529:
        return QVariant(isMarkerNumber(w) ? viewStyle_->markers[static_cast<size_t>(w)].symbol : 0);
    case 2049: {
        // Only the XPM text form crosses here, read no further than its bytes.
        QByteArray text;
        if (isMarkerNumber(w) && bytesOf(lParam, &text)) {
            viewStyle_->markers[static_cast<size_t>(w)].setPixmap(text);
            viewStyle_->calcLargestMarkerHeight();
            redrawAll();
        }
        return QVariant();
    }
    case 2626: {
        // No pixels makes a blank image; given pixels must be the whole image.
        QByteArray pixels;
        // Tells a missing parameter, which is allowed, from one that is present but holds no
        // bytes, which is refused.
        const bool hasPixels = lParam.isValid();
        if (!isMarkerNumber(w) || (hasPixels && !bytesOf(lParam, &pixels)))
            return QVariant();
        // The scale is stored as a percentage, so 150 is passed as 1.5. The height is recalculated
        // and the view redrawn only if setRgbaImage answers with an empty value.
        if (viewStyle_->markers[static_cast<size_t>(w)]
                .setRgbaImage(rgbaImageWidth_, rgbaImageHeight_, rgbaImageScale_ / 100.0f,
                              hasPixels ? &pixels : nullptr)
                .isEmpty()) {
            viewStyle_->calcLargestMarkerHeight();
            redrawAll();
        }
        return QVariant();
    }

    // ---- Lines, positions and columns
    case 2126:
        // The upper bound keeps the indentation within 32 bits; a larger or negative one is
        // ignored.
        if (isDocumentLine(w) && l >= 0 && l <= std::numeric_limits<int32_t>::max())
            doc_->setLineIndentation(w, l);
        return QVariant();
    case 2127:
        // Hex rows have no indentation, so hex mode answers 0 just as an unknown line does.
        if (hexMode_ || !isDocumentLine(w))
            return QVariant(0);
        return QVariant(doc_->lineIndentation(w));
    case 2128:
        if (hexMode_ || !isDocumentLine(w))
            return QVariant(qlonglong(0));
        return QVariant(static_cast<qlonglong>(doc_->lineIndentPosition(w)));
    case 2129:
        if (!isDocumentPosition(w))
            return QVariant();
        // In hex mode the column is the remainder within the row: position 37 with 16 columns is
        // column 5. The lower bound of 1 prevents a division by zero.
        if (hexMode_)
            return QVariant(static_cast<qlonglong>(w % std::max(1, hexColumns_)));
        return QVariant(static_cast<qlonglong>(doc_->columnOfPosition(w)));
    case 2136:
        // In hex mode the parameter counts display lines, not document lines, and is checked
        // against that count.
        if (hexMode_)
            return isDisplayLine(w) ? QVariant(static_cast<qlonglong>(displayLines_->displayLineEnd(w))) : QVariant();
        return isDocumentLine(w) ? QVariant(static_cast<qlonglong>(doc_->lineEnd(w))) : QVariant();
    case 2154:
        return QVariant(static_cast<qlonglong>(std::max<int64_t>(1, doc_->lineCount())));
    case 2166:
        return isDocumentPosition(w) ? QVariant(static_cast<qlonglong>(doc_->lineFromPosition(w))) : QVariant();
    case 2167:
        return isDocumentLine(w) ? QVariant(static_cast<qlonglong>(doc_->positionFromLine(w))) : QVariant();
    case 2350: {
        if (!isDisplayLine(w))
            return QVariant(0);
        const int64_t start = displayLines_->positionFromDisplayLine(w);
        // The last display line has no successor and ends with the text. A line starting at 30
        // with the next one at 42 answers 12.
        const int64_t next =
            w + 1 < displayLineCount() ? displayLines_->positionFromDisplayLine(w + 1) : doc_->length();
        return QVariant(static_cast<qlonglong>(next - start));
    }
    case 2417:
        if (!isDocumentPosition(w))
            return QVariant();
        // One byte back can land inside a multi-byte character, so the result goes through
        // movePositionOutsideChar with the direction of travel. Position 0 stays put because w - 1
        // would lie before the text.
        return QVariant(static_cast<qlonglong>(w == 0 ? 0 : doc_->movePositionOutsideChar(w - 1, -1, true)));
    case 2418:
        if (!isDocumentPosition(w))
            return QVariant();
        // Mirrors 2417 in the forward direction; the end of the text stays put, as w + 1 would lie
        // beyond it.
        return QVariant(static_cast<qlonglong>(
            w == doc_->length() ? w : doc_->movePositionOutsideChar(w + 1, 1, true)));
    case 2456: {
        if (l < 0)
            return QVariant();
        if (hexMode_) {
            const int64_t columns = std::max(1, hexColumns_);
            // Bounding the row by a division also keeps the product below from overflowing. A
            // column outside the row is refused, not carried into the next row.
            if (w < 0 || w > doc_->length() / columns || l >= columns)
                return QVariant();
            // Row 3, column 5 with 16 columns is position 53; in a 50-byte text the answer is cut
            // to 50.
            return QVariant(static_cast<qlonglong>(std::min(doc_->length(), w * columns + l)));
        }
        return isDocumentLine(w) ? QVariant(static_cast<qlonglong>(doc_->positionOfColumn(w, l))) : QVariant();
    }

    // ---- View and state
    case 2034:
        return QVariant(bufferedDraw_);
    case 2035:
        bufferedDraw_ = wParam.toBool();
        return QVariant();
    case 2135:
        return QVariant(highlightGuide_);
    case 2146:
        printMagnification_ = wParam.toInt();
        return QVariant();
    case 2147:
        return QVariant(printMagnification_);
    case 2148:
        printColourMode_ = wParam.toInt();
        return QVariant();
    case 2149:
        return QVariant(printColourMode_);
    case 2151:
        return QVariant(0);
    case 2163:
        // The view is redrawn only on a real change, so repeating the same setting costs nothing.
        if (selectionHidden_ != wParam.toBool()) {
            selectionHidden_ = wParam.toBool();
            redrawAll();
        }
        return QVariant();
    case 2264:
        dwellTime_ = wParam.toInt();
        // The running countdown restarts with the new time, so nothing remains of the old setting.
        dwellCountdown_ = dwellTime_;
        return QVariant();
    case 2265:
        return QVariant(dwellTime_);
    case 2275:
        return QVariant(static_cast<qlonglong>(scrollState_->scrollableWidth()));
    case 2229:
        return QVariant(foldCommands_->toggleRow(wParam.toLongLong(), lParam.toBool()));
    case 2231: {
        // Works on display lines, and -1 picks the one holding the main caret.
        const int64_t line = wParam.toLongLong() == -1 ? displayLineFromPosition(mainCaret()) : wParam.toLongLong();
        return QVariant(foldCommands_->foldAt(line, true, FoldCommands::Toggle, lParam.toInt()));
    }
    case 2279:
        // Refreshing first makes the height reflect the current style settings.
        refreshViewStyle();
        return QVariant(lineHeight());
    case 2357:
        // The variant holds a shared pointer, so the document stays alive as long as the caller
        // keeps the handle.
        return documentHandle(document_);
    case 2358: {
        // No handle makes a fresh document; anything else must be a document handle.
        std::shared_ptr<Document> other = documentOf(wParam);
        // Tests the variant as well, since documentOf gives null both for no parameter and for a
        // wrong one; only the first may go on to setDocument.
        if (wParam.isValid() && !other)
            return QVariant(0);
        // Popups are closed while the document they were opened on is still in place, and the
        // margin widths follow the switch because they have to fit the new document.
        cancelPopups();
        setDocument(other);
        updateNumberMarginWidths();
        updateTimestampMarginWidths();
        return QVariant(0);
    }
    case 2381:
        return QVariant(isActive());
    case 2382:
        status_ = wParam.toInt();
        return QVariant();
    case 2383:
        return QVariant(status_);
    case 2384:
        mouseDownCaptures_ = wParam.toBool();
        return QVariant();
    case 2385:
        return QVariant(mouseDownCaptures_);
    case 2386:
        forcedPointerShape_ = wParam.toInt();
        setCursor(1);
        return QVariant();
    case 2387:
        return QVariant(forcedPointerShape_);
    case 2401:
        moveCaretInsideView();
        return QVariant();
    case 2406:
        printWrapMode_ = wParam.toInt();
        return QVariant();
    case 2407:
        return QVariant(printWrapMode_);
    case 2516:
        scrollState_->setTracksContentWidth(wParam.toBool());
        return QVariant();
    case 2517:
        return QVariant(scrollState_->tracksContentWidth());
    case 2622:
        setIdentifier(wParam.toInt());
        return QVariant();
    case 2623:
        return QVariant(identifier());

    case 2160: case 2169: case 2556: case 2570: case 2572: case 2573: case 2574: case 2575:
    case 2596: case 2597: case 2650:
        return selectionMessage(message, wParam, lParam);
    default:
        // The unbroken run 2576 to 2593 is tested as a range here, while the scattered selection
        // numbers have their own labels above.
        if (message >= 2576 && message <= 2593)
            return selectionMessage(message, wParam, lParam);
        return QVariant();
    }
}
