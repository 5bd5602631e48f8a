// The program's own queries and settings 30001 to 30079 whose operations
// exist: content kind, preview and scroll bars, text access, line ends, caret
// state words, indentation and find-in-files line information.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/EditCommand.h"
#include "text/editor/EditScope.h"
#include "text/editor/FoldCommands.h"
#include "text/editor/ViMotionEngine.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewUpdateGuard.h"
#include "text/storage/GrepSnapshot.h"

#include <QCollator>
#include <QLocale>
#include <QPair>

#include <cmath>

// Answers numbered queries and setting changes by unpacking two variants, checking them and
// calling the editor, its document, the fold commands, the display lines or the motion engine.
// Both arguments are first read as numbers, and cases that need another type go back to the
// variants. Where a case checks its arguments, a failed check ends it before anything changes,
// with an invalid variant or a neutral value such as 0, false or empty text. Replies come from
// editor fields such as contentKind_ and caretState_ or straight from the document, and find
// messages are handed on to findMessage.
QVariant Editor::ownQueryMessage(int32_t message, const QVariant& wParam, const QVariant& lParam)
{
    // A variant that is not a number becomes 0 in both conversions. Cases where that would pass
    // for a real argument look at the variants again, as numericRange does.
    const int64_t w = wParam.toLongLong();
    const int64_t l = lParam.toLongLong();
    // A range of the text given as start and end.
    const auto numericRange = [&]() {
        // Only the two flags matter here; the converted values are already in w and l.
        bool okStart = false;
        bool okEnd = false;
        wParam.toLongLong(&okStart);
        lParam.toLongLong(&okEnd);
        return okStart && okEnd;
    };
    switch (message) {
    // ---- View, notification and preview
    case 30001:
        return QVariant(contentKind_);
    case 30002:
        applyContentKind(wParam.toInt());
        return QVariant();
    case 30003:
        debugMode_ = wParam.toBool();
        return QVariant();
    case 30005:
        doc_->setSnapshotsSuspended(false);
        return QVariant();
    case 30007:
        doc_->setSnapshotsSuspended(true);
        return QVariant();
    case 30008:
        return QVariant(scriptKeyMode());
    case 30009:
        applyKeyMode(wParam.toInt());
        return QVariant();
    case 30011:
        dropScrollbarPreview();
        return QVariant();
    case 30012:
        if (isDisplayLine(w))
            updateScrollbarPreview(w);
        return QVariant();
    case 30013: {
        const double fraction = wParam.toDouble();
        // Written as two positive comparisons, the test also refuses NaN, for which both are
        // false. An argument that is no number converts to 0.0 and is accepted.
        if (fraction >= 0.0 && fraction <= 1.0)
            scrollToPreviewFraction(fraction);
        return QVariant();
    }
    case 30015:
        return QVariant(isScrollBarVisible(Tovik::Horizontal));
    case 30017:
        return QVariant(isScrollBarVisible(Tovik::Vertical));
    case 30018:
        // The stored type is compared exactly, so a byte array or a number that could be converted
        // to a string removes nothing.
        if (wParam.userType() == QMetaType::QString)
            doc_->removeScrollbarMarks(wParam.toString(), true);
        return QVariant();
    case 30019:
        // A terminal's screen never scrolls sideways.
        setScrollBarShown(Tovik::Horizontal, wParam.toBool() && !screenGrid());
        return QVariant();
    case 30020:
        setScrollBarShown(Tovik::Vertical, wParam.toBool());
        return QVariant();

    // ---- Text access and storage
    // The range clamps to the text, takes an end of -1 as the text's end and
    // swaps reversed ends; only ends that are not numbers are refused.
    case 30023: {
        if (!numericRange())
            return byteString(nullptr, 0);
        const std::string bytes = doc_->textRange(w, l);
        return byteString(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    case 30024:
        if (!numericRange())
            return QVariant(QString());
        return QVariant(doc_->decodeText(doc_->textRange(w, l)));
    case 30025: {
        QByteArray text;
        if (!bytesOf(wParam, &text) || !isDocumentPosition(l))
            return QVariant();
        // The scope takes its name and flags from the insert command and opens before the caret
        // moves, so the move and the insertion both fall inside it.
        const EditCommand& c = EditCommands::kInsertText;
        EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
        moveCaretTo(SelectionPosition(l), 0);
        replaceSelection(text.constData(), text.size(), false);
        return QVariant();
    }
    case 30026:
        return QVariant(doc_->isHugeStorage());
    case 30027: {
        QByteArray text;
        if (!bytesOf(wParam, &text) || lParam.userType() != QMetaType::QVariantList)
            return QVariant();
        const QVariantList ends = lParam.toList();
        // The list must hold exactly two entries, the anchor first and the caret second.
        if (ends.size() != 2)
            return QVariant();
        const int64_t anchor = ends.at(0).toLongLong();
        const int64_t caret = ends.at(1).toLongLong();
        if (!isDocumentPosition(anchor) || !isDocumentPosition(caret))
            return QVariant();
        // Selecting the range first is what makes this a replacement, because replaceSelection
        // works on the selection just set. With anchor and caret equal, the text is simply
        // inserted there.
        setSelection(SelectionPosition(anchor), SelectionPosition(caret), 0);
        replaceSelection(text.constData(), text.size(), false);
        return QVariant();
    }
    case 30028: {
        // Remember the setting, because undo collection is switched off while the old text is
        // removed. It is switched back on below only if it was on before, so a document that had
        // it off keeps it off.
        const bool collecting = doc_->isUndoCollectionEnabled();
        doc_->setUndoCollection(false);
        doc_->deleteUndoHistory();
        clearAll();
        // The empty text is where a load starts: what the file brings must
        // not count as a change to save.
        doc_->setSavePoint();
        // The line index and line states are reset after clearAll, so they start again from the
        // empty text and not from the one just removed.
        doc_->resetLineIndex();
        doc_->resetLineStates();
        if (collecting)
            doc_->setUndoCollection(true);
        return QVariant();
    }
    case 30030:
        if (wParam.userType() == QMetaType::QString)
            doc_->attachFile(wParam.toString());
        return QVariant();
    case 30031:
        doc_->setStorageKind(wParam.toBool());
        return QVariant();
    case 30041:
        // The end of the text is refused too, since no character stands there. The 0 given then is
        // the same as the reply for a real zero byte.
        if (w < 0 || w >= doc_->length())
            return QVariant(0);
        // Going through signed char makes the reply independent of whether the platform's char is
        // signed: byte 0xE9 always gives -23.
        return QVariant(static_cast<int32_t>(static_cast<signed char>(doc_->charAt(w))));
    case 30042:
        if (w < 0 || w >= doc_->length())
            return QVariant(0u);
        return QVariant(doc_->codePointAt(w));
    case 30049:
        // Both ends are checked before the fold commands see them; if either is refused the reply
        // is false and nothing is folded.
        return QVariant(isDocumentPosition(w) && isDocumentPosition(l) && foldCommands_->foldRange(w, l, 0, true));
    case 30050:
        return QVariant();
    case 30051:
        return QVariant(foldCommands_->foldAt(w, true, FoldCommands::Fold, lParam.toBool() ? 1 : 0));
    case 30052:
        return QVariant(foldCommands_->foldAt(w, true, FoldCommands::Toggle, 0));
    case 30053:
        return QVariant(isDocumentPosition(w) && isDocumentPosition(l) && foldCommands_->unfoldRange(w, l, 0, true));
    case 30057:
        return QVariant(lineEndString(w));
    case 30058:
        return QVariant(lineEndMode());
    case 30059:
        setLineEndMode(wParam.toInt());
        return QVariant();
    case 30060:
        convertLineEnds(wParam.toInt());
        return QVariant();
    case 30061:
        return QVariant(doc_->coalesceTextChanges());
    case 30062:
        doc_->setCoalesceTextChanges(wParam.toBool());
        return QVariant();
    case 30063: {
        if (!isDocumentLine(w))
            return QVariant();
        const int64_t start = doc_->positionFromLine(w);
        const int64_t end = doc_->lineEnd(w);
        // An empty line, or one that does not start with a space, counts as a header itself and is
        // answered with its own line and -1.
        if (start >= end || doc_->charAt(start) != ' ')
            return QVariant::fromValue(QPair<qlonglong, qlonglong>(w, -1));
        // Stays 0 when the line has no ':' or '.', or when the text before the first one is no
        // number. The pair then ends in -1, just as it does for a header.
        qlonglong number = 0;
        for (int64_t p = start; p < end; ++p) {
            const char c = doc_->charAt(p);
            if (c == ':' || c == '.') {
                // The range stops before the separator, and trimming removes the leading spaces
                // that mark a result line. The scan ends at the first separator, so later ones in
                // the matched text do not count.
                number = doc_->decodeText(doc_->textRange(start, p)).trimmed().toLongLong();
                break;
            }
        }
        // Walk upwards past the result lines to the nearest line that is empty or does not start
        // with a space. If there is none, header runs down to -1 and is returned like that.
        int64_t header = w - 1;
        while (header >= 0) {
            const int64_t headerStart = doc_->positionFromLine(header);
            if (headerStart >= doc_->lineEnd(header) || doc_->charAt(headerStart) != ' ')
                break;
            --header;
        }
        return QVariant::fromValue(QPair<qlonglong, qlonglong>(header, number - 1));
    }
    case 30079:
        doc_->markLinesSaved(doc_->lineCount());
        return QVariant();

    // ---- Find and highlighting (EditorFindMessages.cpp)
    case 30064: case 30067: case 30068: case 30069: {
        bool handled = false;
        return findMessage(message, wParam, lParam, &handled);
    }

    // ---- Insertion and line commands
    case 30021: {
        const QVariantList list = wParam.toList();
        // The list holds a number for appendText, the bytes to append and whether the view follows
        // the end. A variant that is no list converts to an empty one and is refused here as well.
        if (list.size() != 3)
            return QVariant();
        QByteArray text;
        if (!bytesOf(list.at(1), &text))
            return QVariant();
        // The guard has to be built before the text is added and stays alive until the return, so
        // that the whole append happens under the chosen scroll rule.
        ViewUpdateGuard view(boundScrollState(), list.at(2).toBool() ? ScrollState::FollowEnd : ScrollState::KeepTop);
        appendText(list.at(0).toLongLong(), text.constData(), text.size());
        return QVariant();
    }
    case 30022: {
        const QVariantList list = wParam.toList();
        if (list.size() != 5)
            return QVariant();
        // Unlike in 30021, the byte entries are not checked: toByteArray gives an empty array for
        // an entry it cannot convert, and the call goes ahead with it.
        return QVariant(appendChunk(list.at(0).toLongLong(), list.at(1).toBool(), list.at(2).toBool(),
                                    list.at(3).toByteArray(), list.at(4).toByteArray()));
    }
    case 30065: {
        // A variant of another type gives a null pointer, so the test below refuses it together
        // with a real null. The local copy keeps the snapshot alive while appendGrepBlock reads
        // its text and the styles behind the address.
        const auto block = lParam.value<QSharedPointer<GrepSnapshot>>();
        if (!block)
            return QVariant();
        return QVariant(static_cast<qlonglong>(appendGrepBlock(w, block->text(), &block->styles())));
    }
    case 30076: {
        const QVariantMap request = wParam.toMap();
        QCollator collator{QLocale()};
        // A missing key reads as 0 or false, so an empty request compares without regard to case,
        // ignores punctuation and does not treat digits as numbers.
        collator.setCaseSensitivity(request.value(QStringLiteral("case")).toInt() == 0 ? Qt::CaseInsensitive
                                                                                       : Qt::CaseSensitive);
        // The key is inverted: "punctuation" set to true means that punctuation counts in the
        // comparison.
        collator.setIgnorePunctuation(!request.value(QStringLiteral("punctuation")).toBool());
        // In numeric mode runs of digits compare by value, so "item9" comes before "item10";
        // without it "item10" comes first.
        collator.setNumericMode(request.value(QStringLiteral("numeric")).toBool());
        reorderSelectedLines(request.value(QStringLiteral("type")).toByteArray(), collator);
        return QVariant();
    }

    // ---- Caret state word
    case 30032:
        // A blinking caret is reported as -1, not 1, so callers have to compare with zero.
        return QVariant((caretState_ & CaretBlinking) ? -1 : 0);
    case 30033:
        // Drops the low three bits of the state word and answers the rest: a word of 41 gives 5.
        return QVariant(caretState_ >> 3);
    case 30037:
        setCaretBlink(wParam.toBool());
        return QVariant();
    case 30038:
        setCaretPeriod(wParam.toDouble());
        return QVariant();
    case 30034:
        return QVariant(static_cast<qlonglong>(mainCaret().position()));

    // ---- View settings, indentation and lines
    case 30047:
        return QVariant(hideCursorOnTyping_);
    case 30048:
        hideCursorOnTyping_ = wParam.toBool();
        return QVariant();
    case 30070:
        return QVariant(doc_->indentSize());
    case 30071: {
        const int32_t size = wParam.toInt();
        // A positive size equal to the current one answers false and skips the restyling, as does
        // a negative one. Zero skips that comparison and is passed on even when nothing changes;
        // an argument that is no number also arrives as zero.
        if (size < 0 || (size > 0 && size == doc_->indentSize()))
            return QVariant(false);
        doc_->setIndentSize(size);
        invalidateStyle();
        return QVariant(true);
    }
    case 30075:
        if (!isDocumentLine(w))
            return QVariant(qlonglong(0));
        return QVariant(static_cast<qlonglong>(motionEngine().lineHome(w)));
    case 30074:
        // Here w counts display lines, not document lines, so it needs the display check before it
        // is mapped.
        if (!isDisplayLine(w))
            return QVariant();
        return QVariant(static_cast<qlonglong>(displayLines_->docLineFromDisplayLine(w)));
    default:
        return QVariant();
    }
}
