// The program's own queries and settings 30088 to 30169 whose operations
// exist: hex mode, outline, overtype and positions, tabs, display lines, word
// separators, wrapping, and the terminal view's prompt, screen, scrollback,
// snapshot and time stamps.
#include "text/editor/Editor.h"

#include "app/DebugLog.h"
#include "text/document/Document.h"
#include "text/editor/TerminalSnapshot.h"
#include "text/editor/ViMotionEngine.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ScrollState.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QPoint>
#include <QString>

#include <algorithm>

namespace {

// Margin type handed to redrawMarginsOfType when message 30167 changes the local base time, so
// that those margins do not keep showing times worked out from the old base.
constexpr int32_t kTimestampMargin = 6;

// A point parameter: a QPoint (or QPointF) in view pixels; anything else is refused.
bool pointOf(const QVariant& value, Editor::Point* point)
{
    // The type is tested before converting because toPointF() answers (0,0) for a variant it
    // cannot convert, which would pass for a real click in the top left corner. On refusal the
    // caller's point stays as it was.
    if (value.userType() != QMetaType::QPoint && value.userType() != QMetaType::QPointF)
        return false;
    const QPointF p = value.toPointF();
    point->x = p.x();
    point->y = p.y();
    return true;
}

} // namespace

// Answers one message by its number. A query with an unusable parameter, a setter and an unknown
// number all return an empty QVariant, so a caller cannot tell these apart by the result. There is
// no handled flag as in viewMessage.
QVariant Editor::ownSettingMessage(int32_t message, const QVariant& wParam, const QVariant& lParam)
{
    // Read once for all cases, before the message is known. A parameter that is not a number
    // becomes 0 here, so cases that use w without a range test then act on 0.
    const int64_t w = wParam.toLongLong();
    const auto int64Result = [](int64_t value) { return QVariant(static_cast<qlonglong>(value)); };
    Point point;
    switch (message) {
    // ---- Hex mode and outline
    case 30088:
        return QVariant(hexMode_);
    case 30090:
        setHexBase(wParam.toInt());
        return QVariant();
    case 30091:
        setHexColumns(wParam.toInt());
        return QVariant();
    case 30093:
        setHexGroup(wParam.toInt());
        return QVariant();
    case 30094:
        applyHexMode(wParam.toBool());
        return QVariant();
    case 30095:
        // The document keeps the model; a script holds it as a typed object.
        return QVariant::fromValue(static_cast<QObject*>(doc_->outlineModel()));
    // A position of -1 stands for the main caret. A caret inside the indentation is moved to the
    // end of it: on a line starting at 100 with four blanks, a caret at 102 asks for the outline
    // item at 104, while one at 110 stays at 110.
    case 30096: {
        int64_t position = w;
        if (position == -1) {
            position = mainCaret().position();
            const int64_t indentEnd = doc_->lineIndentPosition(doc_->lineFromPosition(position));
            position = std::max(position, indentEnd);
        }
        // Tested after the -1 shorthand has been replaced, since -1 itself would be no position to
        // look up.
        if (!isDocumentPosition(position))
            return QVariant();
        return QVariant(static_cast<uint32_t>(doc_->outlineItemAt(position)));
    }
    case 30097:
        return int64Result(doc_->outlineItemTextStart(static_cast<int>(wParam.toUInt())));
    case 30099:
        return outlineItemText(static_cast<int>(wParam.toUInt()), static_cast<int>(lParam.toUInt()));

    // ---- Positions
    case 30100:
        return QVariant(overtype_);
    case 30101:
        setOvertype(wParam.toBool());
        return QVariant();
    case 30103:
        if (!isDocumentPosition(w))
            return QVariant();
        // lParam picks the direction: true moves forward (1), false moves backward (-1).
        return int64Result(doc_->movePositionOutsideChar(w, lParam.toBool() ? 1 : -1, true));
    case 30102:
        return int64Result(motionEngine().run(w, lParam.toString()));
    case 30105:
        // The line is read as unsigned and capped, so a huge number stays positive in the signed
        // type. A parameter of -1 reads as the largest unsigned value, is capped to INT64_MAX, and
        // gotoLine then clamps it to the last line; taken from w it would have gone to the first.
        gotoLine(static_cast<int64_t>(std::min<qulonglong>(wParam.toULongLong(), INT64_MAX)), lParam.toInt());
        return QVariant();
    case 30106:
        gotoPosition(w);
        return QVariant();
    case 30104:
        return QVariant(textColumnCapacity());
    case 30107:
        return QVariant(linesOnScreen(false));
    case 30109:
        return QVariant(lastScreenLocation());

    // ---- Tabs, display lines, word separators and wrapping
    case 30125:
        return QVariant(doc_->tabSize());
    case 30126:
        return QVariant(doc_->useTabPosition());
    case 30127:
        return QVariant(doc_->useTabStop());
    case 30128: {
        const int32_t size = wParam.toInt();
        // The answer tells whether the size changed. Sizes below 1 and the current size return
        // false before the style is invalidated, so repeating a setting costs no new layout.
        if (size < 1 || size == doc_->tabSize())
            return QVariant(false);
        doc_->setTabSize(size);
        invalidateStyle();
        return QVariant(true);
    }
    case 30129: {
        const int32_t mode = wParam.toInt();
        // As with the tab size, true means that the mode is now different; setting the current
        // mode again leaves the document alone.
        if (mode == doc_->useTabPosition())
            return QVariant(false);
        doc_->setUseTabPosition(mode);
        return QVariant(true);
    }
    case 30130:
        doc_->setUseTabStop(wParam.toBool());
        return QVariant();
    case 30131:
        return int64Result(displayLineCount());
    case 30132:
        // The index is tested before the display line model is asked. A refused index gives an
        // empty variant, which a caller can tell from a valid answer of 0.
        return isDisplayLine(w) ? int64Result(displayLines_->displayLineEnd(w)) : QVariant();
    case 30133:
        return isDocumentLine(w) ? int64Result(displayLines_->displayLineFromDocLine(w)) : QVariant();
    case 30134:
        // A display line is found from y alone; the x of the point plays no part.
        return pointOf(wParam, &point) ? int64Result(displayLineAtY(point.y, true)) : QVariant();
    case 30135:
        return isDocumentPosition(w) ? int64Result(displayLineFromPosition(SelectionPosition(w))) : QVariant();
    case 30136:
        return isDisplayLine(w) ? int64Result(displayLines_->positionFromDisplayLine(w)) : QVariant();
    case 30137:
        return QVariant(doc_->wordSeparators());
    case 30138:
        // The type test matters because toString() would turn a number into its digits, or an
        // unconvertible value into an empty string, and that would replace the separators.
        if (wParam.userType() == QMetaType::QString)
            doc_->setWordSeparators(wParam.toString());
        return QVariant();
    case 30139:
        return QVariant(wrapSymbolVisible_);
    case 30140:
        return QVariant(wrapMode());
    case 30141:
        // Wrapping has two halves, mode and columns, that setWrap takes together. This message
        // passes the current mode back with new columns; 30142 passes the current columns back
        // with a new mode.
        setWrap(wrapMode(), wParam.toInt());
        return QVariant();
    case 30142:
        setWrap(wParam.toInt(), wrapColumns_);
        return QVariant();
    case 30143:
        setWrapSymbolVisible(wParam.toBool());
        return QVariant();

    // ---- Terminal view support
    case 30144:
        // The column counts the virtual space past the line end: an input position at column 10
        // with 3 virtual columns gives 13. Message 30147 gives the 3 alone.
        return int64Result(doc_->columnOfPosition(inputPosition_.position()) + inputPosition_.virtualSpace());
    case 30145:
        return int64Result(doc_->lineFromPosition(inputPosition_.position()));
    case 30146:
        return int64Result(inputPosition_.position());
    case 30147:
        return QVariant(static_cast<int32_t>(inputPosition_.virtualSpace()));
    case 30148:
        // A colour given by name as a string is ignored here, as the variant must hold a QColor.
        if (wParam.userType() == QMetaType::QColor) {
            remoteCaretColor_ = wParam.value<QColor>();
            caretsInvalidated();
        }
        return QVariant();
    case 30149:
        inputPositionVisible_ = wParam.toBool();
        caretsInvalidated();
        return QVariant();
    // The terminal's writes lift read-only and bypass undo: a text view refuses them.
    case 30150:
        if (contentKind_ == TerminalContent)
            reconnectSeparator();
        return QVariant();
    case 30152:
        return pointOf(wParam, &point) ? QVariant(screenColumnAt(point)) : QVariant();
    case 30153:
        if (!pointOf(wParam, &point))
            return QVariant();
        // The same variable carries the view point in and the screen point out. The cast below
        // cuts off fractions, so 12.9 becomes 12.
        point = screenPointAt(point);
        return QVariant(QPoint(static_cast<int>(point.x), static_cast<int>(point.y)));
    case 30154:
        return pointOf(wParam, &point) ? QVariant(screenRowAt(point)) : QVariant();
    case 30156:
        scrollToTerminalCursor();
        return QVariant();
    case 30157:
        if (contentKind_ == TerminalContent)
            clearScrollback();
        return QVariant();
    case 30158:
        return int64Result(doc_->lineLimit());
    case 30159:
        return int64Result(doc_->countedLines());
    case 30160:
        doc_->setLineLimit(w);
        return QVariant();
    case 30161: {
        QByteArray text;
        // The order of the tests counts: bytesOf fills text before isEmpty looks at it. Empty
        // input appends nothing.
        if (contentKind_ == TerminalContent && bytesOf(wParam, &text) && !text.isEmpty())
            appendOwnText(text);
        return QVariant();
    }
    case 30162:
        if (contentKind_ == TerminalContent)
            applyTerminalSnapshotMessage(wParam);
        return QVariant();
    case 30163:
        return int64Result(doc_->localBaseTime());
    case 30164:
    case 30165:
        // Both messages share the line and the lParam flag; the last argument is true for 30165
        // and false for 30164.
        return QVariant(lineTimestampText(w, lParam.toBool(), message == 30165));
    case 30166:
    case 30168: {
        QByteArray format;
        if (bytesOf(wParam, &format)) {
            // Message 30166 sets format 0 and 30168 sets format 1. The margin widths are
            // recomputed after format 0 alone.
            doc_->setTimestampFormat(message == 30166 ? 0 : 1, format);
            if (message == 30166)
                updateTimestampMarginWidths();
        }
        return QVariant();
    }
    case 30167:
        doc_->setLocalBaseTime(w);
        // The redraw comes after the new base is stored, so that the margins are painted from it.
        // The remote base time of 30169 asks for no redraw here.
        redrawMarginsOfType(kTimestampMargin);
        return QVariant();
    case 30169:
        doc_->setRemoteBaseTime(w);
        return QVariant();
    default:
        return QVariant();
    }
}

// Takes a snapshot wrapped in a variant and hands it to terminalSnapshotText. In debug mode the
// state is written before and after, in the same layout, so that the two dumps can be compared.
void Editor::applyTerminalSnapshotMessage(const QVariant& handle)
{
    // The variant must hold exactly this shared pointer type; a raw pointer or another type is
    // ignored.
    if (handle.userType() != qMetaTypeId<QSharedPointer<TerminalSnapshot>>())
        return;
    // This local shared pointer keeps the snapshot alive until the work is done, even if the
    // sender drops its own reference meanwhile.
    const QSharedPointer<TerminalSnapshot> snapshot = handle.value<QSharedPointer<TerminalSnapshot>>();
    // A null shared pointer has the right type too and passes the test above, so it needs its own
    // check before it is dereferenced.
    if (!snapshot)
        return;
    if (debugMode_) {
        writeDebugLog(QStringLiteral("\nSnapshot validLines: %1, validScreenLines: %2, validAltScreenLines %3")
                          .arg(snapshot->lineCount)
                          .arg(snapshot->mainLineCount)
                          .arg(snapshot->alternateLineCount)
                          .toStdString());
        writeSnapshotStateDump("\n=== Before snapshot ===");
    }
    terminalSnapshotText(*snapshot);
    if (debugMode_)
        writeSnapshotStateDump("\n=== After snapshot ===");
}

// Writes line counts, the top line and the prompt's place to the debug log, headed by the label.
// It reads the state through the same calls that answer the messages above, such as
// displayLineCount and linesOnScreen.
void Editor::writeSnapshotStateDump(const char* label)
{
    const int64_t promptLine = doc_->lineFromPosition(inputPosition_.position());
    QObject* bar = scrollBar(2);
    // The scroll bar is read through its "value" property, so a plain QObject is enough here.
    // Without a scroll bar the top line is logged as 0.
    const qlonglong top = bar ? bar->property("value").toLongLong() : 0;
    // The arg() calls fill %1 to %8 in order, so adding a value means renumbering the text as
    // well. They bind to the format literal before the label is joined on, so a percent sign in
    // the label is left alone. A negative scrollback count is shown as 0.
    const QString dump =
        QString::fromLatin1(label) +
        QStringLiteral("\nDocument lines: %1, Display lines: %2, Screen lines: %3, Top line: %4, Scrollback lines: %5"
                       "\nPrompt document line: %6, display line: %7, column: %8")
            .arg(doc_->lineCount())
            .arg(displayLineCount())
            .arg(linesOnScreen(false))
            .arg(top)
            .arg(std::max<int64_t>(0, doc_->countedLines()))
            .arg(promptLine)
            .arg(displayLineFromPosition(inputPosition_))
            .arg(doc_->columnOfPosition(inputPosition_.position()));
    writeDebugLog(dump.toStdString());
}
