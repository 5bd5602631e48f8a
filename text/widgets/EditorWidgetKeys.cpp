// Keys and input methods on the editor widget: printable text, Tab and Backtab
// go into the editor core; every other key is left to the view and its key
// maps. Input-method compositions are shown in the text at the main caret.
//
// X11 reports AltGr as Control+Alt for some layouts and as its own level for
// others; both insert the character. The Super key arrives as Meta and is
// always left to others.
#include "text/widgets/EditorWidget.h"

#include "app/SuperApplication.h"
#include "text/document/Document.h"
#include "text/editor/EditCommand.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/PreeditText.h"
#include "text/layout/ScrollState.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/TextViewWindow.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextCharFormat>
#include <QTextCodec>

#include <algorithm>

namespace {
constexpr int32_t kTab = 2327;
constexpr int32_t kBackTab = 2328;
constexpr int32_t kSetComposing = 20165;
constexpr int32_t kHideCursorOnTyping = 30047;
constexpr int32_t kNormalKeyMode = 2;
constexpr int32_t kCommandKeyMode = 4;
// How much text around the caret the input method sees, in characters.
constexpr int64_t kSurroundingReach = 256;

char attributeCode(const QTextCharFormat& format)
{
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        return 15;
    switch (format.underlineStyle()) {
    case QTextCharFormat::SingleUnderline:
        return 2;
    case QTextCharFormat::DashUnderline:
    case QTextCharFormat::DotLine:
    case QTextCharFormat::DashDotLine:
    case QTextCharFormat::DashDotDotLine:
        return 6;
    case QTextCharFormat::WaveUnderline:
    case QTextCharFormat::SpellCheckUnderline:
        return 11;
    default:
        return 1;
    }
}

// The first character of the text that the document cannot hold, found a
// block at a time: a pasted text may be huge, and only that character goes
// into the message.
QString firstCharacterOutsideEncoding(const EditorPlatform& editor, const QString& text)
{
    constexpr int kBlock = 4096;
    int start = 0;
    while (start < text.size()) {
        int end = std::min(start + kBlock, text.size());
        if (end < text.size() && text.at(end - 1).isHighSurrogate())
            ++end;
        if (!editor.documentCanHold(text.mid(start, end - start))) {
            for (int i = start; i < end; ++i) {
                const int units = text.at(i).isHighSurrogate() && i + 1 < end ? 2 : 1;
                if (!editor.documentCanHold(text.mid(i, units)))
                    return text.mid(i, units);
                i += units - 1;
            }
        }
        start = end;
    }
    return text.left(1);
}

// Whether a range of the selection reaches over a line end: Tab then indents
// the lines instead of putting one tab in place of them.
bool selectsSeveralLines(const Editor& editor)
{
    const Selection& selection = editor.selection();
    const Document* document = editor.document();
    for (int i = 0; i < selection.rangeCount(); ++i) {
        const SelectionRange range = selection.rangeAt(static_cast<uint32_t>(i));
        if (document->lineFromPosition(range.startPosition()) != document->lineFromPosition(range.endPosition()))
            return true;
    }
    return false;
}
} // namespace

void EditorWidget::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    if (modifiers & Qt::MetaModifier) {
        QAbstractScrollArea::keyPressEvent(event);
        event->ignore();
        emit keyPressed(event);
        return;
    }
    editor_->endHover();
    const bool control = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const bool textAllowed = control == alt;
    bool handled = false;
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        if (!control && !alt) {
            if (key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier))
                send(kBackTab);
            else if (selectsSeveralLines(*editor_))
                send(kTab);
            else
                editor_->insertTypedText("\t", 1, 0);
            handled = true;
        }
    } else if (textAllowed && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        // In command mode keys are commands: one the key maps do not know
        // (a letter of another script) types nothing either.
        if (editor_->keyMode() != kCommandKeyMode && !refuseUnwritable(event->text())) {
            const QByteArray bytes = editor_->toDocumentBytes(event->text());
            editor_->insertTypedText(bytes.constData(), bytes.size(), 0);
        }
        handled = true;
    }
    if (handled) {
        syncScrollBars();
        auto* application = qobject_cast<SuperApplication*>(QCoreApplication::instance());
        if (application && !application->isCursorHidden() && editor_->sendMessage(kHideCursorOnTyping, {}, {}).toBool() &&
            rect().contains(mapFromGlobal(QCursor::pos())))
            application->hideCursor();
    }
    event->setAccepted(handled);
    emit keyPressed(event);
}

bool EditorWidget::refuseUnwritable(const QString& text)
{
    if (editor_->documentCanHold(text))
        return false;
    QApplication::beep();
    if (TextViewWindow* window = textViewWindowOf(this)) {
        const QTextCodec* codec = editor_->document()->textCodec();
        window->showStatusMessage(this,
                                  tr("\"%1\" cannot be written in this document's encoding (%2)")
                                      .arg(firstCharacterOutsideEncoding(*editor_, text),
                                           codec ? QString::fromLatin1(codec->name()) : QString()),
                                  Tovik::WarningMessage, 5000);
    }
    return true;
}

void EditorWidget::inputMethodEvent(QInputMethodEvent* event)
{
    Document* document = editor_->document();
    const bool terminal = editor_->contentKind() == Editor::TerminalContent;
    if (document->isReadOnly() && !terminal) {
        event->ignore();
        return;
    }
    editor_->cancelPopups();
    const QString commit = editor_->keyMode() == kCommandKeyMode ? QString() : event->commitString();
    if (!commit.isEmpty()) {
        if (terminal && editor_->keyMode() == kNormalKeyMode) {
            emit aboutToImeCommit(commit);
        } else if (!refuseUnwritable(commit)) {
            if (editor_->overtype()) {
                // One character at a time, so that each replaces one: a surrogate pair is one character.
                // The ranges must follow each insertion, or the next character would overwrite this one.
                const EditCommand& c = EditCommands::kInsertText;
                EditScope scope(editor_.get(), c.actionName, c.selectionFlags, c.undoFlags);
                for (int i = 0; i < commit.size(); ++i) {
                    const int units = commit[i].isHighSurrogate() && i + 1 < commit.size() ? 2 : 1;
                    const QByteArray bytes = editor_->toDocumentBytes(commit.mid(i, units));
                    editor_->insertTypedText(bytes.constData(), bytes.size(), 0);
                    i += units - 1;
                }
            } else {
                const QByteArray bytes = editor_->toDocumentBytes(commit);
                editor_->insertTypedText(bytes.constData(), bytes.size(), 0);
            }
        }
        editor_->forgetPreeditOrigin();
    }
    const QString preedit = event->preeditString();
    if (!preedit.isEmpty())
        editor_->updatePreeditOrigin();
    editor_->sendMessage(kSetComposing, !preedit.isEmpty(), 0);

    // Ranges come from outside the program: each is clamped to the composition.
    const int size = preedit.size();
    QByteArray codes(size, char(1));
    int cursor = 0;
    bool cursorSeen = false;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        const int start = std::clamp(attribute.start, 0, size);
        const int end = std::clamp(attribute.start + std::max(0, attribute.length), start, size);
        if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            std::fill(codes.begin() + start, codes.begin() + end, attributeCode(format));
        } else if (attribute.type == QInputMethodEvent::Cursor && !cursorSeen) {
            cursor = start;
            cursorSeen = true;
        }
    }
    PreeditText& composition = editor_->preeditText();
    composition.setCursor(cursor);
    editor_->setPreeditText(preedit, codes);
    if (composition.rowCount() > 1)
        editor_->scrollState().updateScrollBars();

    if (!preedit.isEmpty()) {
        const int64_t caretLine = editor_->displayLineFromPosition(editor_->mainCaret());
        const PreeditText::Cell cell = composition.cellAtCursor();
        const int64_t lines = editor_->displayLineCount();
        if (caretLine + cell.row < lines) {
            const int32_t last = static_cast<int32_t>(composition.cells().size()) - 1;
            if (composition.cursorCellIndex() != last && last >= 0) {
                const PreeditText::Cell& end = composition.cells().at(last);
                editor_->scrollToPosition(editor_->positionInDisplayLine(caretLine + end.row, end.x, 2, false), 1);
            }
            editor_->scrollToPosition(editor_->positionInDisplayLine(caretLine + cell.row, std::max(0.0, cell.x), 2,
                                                                     false),
                                      1);
        } else {
            editor_->scrollToEnd();
        }
    } else {
        editor_->showCaret(-1);
    }
    syncScrollBars();
    updateMicroFocus();
    event->accept();
}

QVariant EditorWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    Document* document = editor_->document();
    const int64_t caret = editor_->selection().mainCaret().position();
    switch (query) {
    case Qt::ImCursorRectangle: {
        const Editor::Point point = editor_->preeditCaretPoint();
        return QRectF(point.x, point.y, editor_->viewStyle().caretWidth, editor_->lineHeight());
    }
    case Qt::ImFont: {
        const TextStyle* style = editor_->viewStyle().styleOrFallback("text.default");
        return style ? style->font() : font();
    }
    case Qt::ImCursorPosition: {
        // The input method counts in UTF-16 units of the surrounding text, not in bytes.
        const int64_t start = document->movePosition(caret, -kSurroundingReach);
        return static_cast<qlonglong>(QString(document->decodeText(document->textRange(start, caret))).size());
    }
    case Qt::ImSurroundingText: {
        const int64_t start = document->movePosition(caret, -kSurroundingReach);
        const int64_t end = document->movePosition(caret, kSurroundingReach);
        return document->decodeText(document->textRange(start, end));
    }
    case Qt::ImCurrentSelection: {
        int64_t c = caret;
        int64_t a = editor_->selection().mainAnchor().position();
        if (editor_->contentKind() == Editor::TerminalContent && editor_->keyMode() == kNormalKeyMode)
            c = a = editor_->inputPosition().position();
        if (a <= c)
            return document->decodeText(document->textRange(std::max(a, c - kSurroundingReach), c));
        return document->decodeText(document->textRange(c, std::min(a, c + kSurroundingReach)));
    }
    default:
        return QVariant();
    }
}
