/*
 * Gives margin painting its view of the editor, read live at each call through a pointer to a
 * const editor. It decides which rows count as current, turns the fold highlight into display
 * lines, and decodes, measures and draws a line's own margin text. Measuring and drawing share the
 * same decoding and style lookup, so both use the same font.
 */
#include "text/editor/EditorMarginPaintHost.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/Surface.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

#include <QTextCodec>

#include <algorithm>

EditorMarginPaintHost::EditorMarginPaintHost(const Editor* editor)
    : editor_(editor)
{
}

EditorMarginPaintHost::~EditorMarginPaintHost() = default;

Document* EditorMarginPaintHost::document() const
{
    return editor_->document();
}

DisplayLineModel* EditorMarginPaintHost::displayLines() const
{
    return editor_->displayLineModel();
}

TextStyle* EditorMarginPaintHost::schemeStyle(const QByteArray& key) const
{
    return editor_->viewStyle().styleOrFallback(key);
}

bool EditorMarginPaintHost::isCurrentLine(int64_t displayLine) const
{
    DisplayLineModel* lines = editor_->displayLineModel();
    Document* doc = editor_->document();
    // In a terminal the input position decides instead of the selection. Document lines are
    // compared, so when the cursor's line is wrapped over three rows, all three are current.
    if (editor_->contentKind() == Editor::TerminalContent && editor_->keyMode() == Tovik::NormalMode) {
        const int64_t input = editor_->inputPosition().position();
        if (input < 0)
            return false;
        const int64_t line = doc->lineFromPosition(input);
        return lines->docLineFromDisplayLine(displayLine) == line;
    }
    const int64_t start = lines->positionFromDisplayLine(displayLine);
    int64_t end = lines->displayLineEnd(displayLine);
    // On fixed-width rows the end is pulled back by one, so that a boundary belongs to one row
    // only. For a row from 0 to 16 the end becomes 15, and a caret at 16 marks just the row that
    // starts there. The maximum keeps an empty row's end from falling before its start.
    if (lines->isFixedWidth())
        end = std::max(start, end - 1);
    const Selection& selection = editor_->selection();
    for (int i = 0; i < selection.rangeCount(); ++i) {
        const SelectionRange r = selection.rangeAt(static_cast<uint32_t>(i));
        // Both ends are inclusive, so an empty range, a bare caret, at the very start or end of
        // the row still marks it. Every range counts, not just the main one.
        if (r.startPosition() <= end && r.endPosition() >= start)
            return true;
    }
    return false;
}

bool EditorMarginPaintHost::showsChangeHistory() const
{
    return editor_->marginTracksChange();
}

bool EditorMarginPaintHost::highlightsCaretLine() const
{
    return editor_->viewStyle().highlightCaretLine;
}

int64_t EditorMarginPaintHost::hexColumns() const
{
    return editor_->hexColumns();
}

uint32_t EditorMarginPaintHost::lineFoldFlags(int64_t displayLine) const
{
    return static_cast<uint32_t>(editor_->lineFoldFlags(displayLine, true));
}

MarginPaintHost::FoldBlock EditorMarginPaintHost::foldBlock() const
{
    FoldBlock block;
    // A negative start means no highlight is set, and the block keeps its default values.
    if (editor_->foldHighlightStart() < 0)
        return block;
    // Display lines from positions at paint time, so that folding or
    // wrapping since the highlight was set is taken into account.
    block.first = editor_->displayLineFromPosition(SelectionPosition(editor_->foldHighlightStart()));
    block.last = editor_->displayLineFromPosition(SelectionPosition(editor_->foldHighlightEnd()));
    block.kind = editor_->foldHighlightKind();
    return block;
}

QStringList EditorMarginPaintHost::marginTextLines(int64_t docLine) const
{
    const Document::MarginTextView view = editor_->document()->marginText(docLine);
    // Callers take an empty list as no text; a non-empty text gives at least one line.
    if (view.length <= 0)
        return QStringList();
    const QByteArray bytes(view.text, view.length);
    QTextCodec* codec = editor_->document()->textCodec();
    // A single ASCII byte is widened directly without asking the codec. Longer text goes through
    // the document's codec, or is read as Latin-1 if there is none.
    const bool ascii = view.length == 1 && static_cast<unsigned char>(bytes.at(0)) < 0x80;
    const QString text = ascii || !codec ? QString::fromLatin1(bytes) : codec->toUnicode(bytes);
    // Empty parts are kept: "a" followed by a line feed gives two lines, the second one empty.
    return text.split(QLatin1Char('\n'));
}

int64_t EditorMarginPaintHost::marginTextLength(int64_t docLine) const
{
    return editor_->document()->marginText(docLine).length;
}

QByteArray EditorMarginPaintHost::marginTextStyleKey(int64_t docLine) const
{
    return QByteArray(editor_->document()->marginText(docLine).styleKey);
}

double EditorMarginPaintHost::marginTextWidth(Surface& surface, int64_t docLine) const
{
    const QFont& font = schemeStyle(marginTextStyleKey(docLine))->font();
    // The widest line counts, although drawing shows only the first; a line without text measures
    // 0.
    double width = 0.0;
    for (const QString& line : marginTextLines(docLine))
        width = std::max(width, surface.textWidth(font, line));
    return width;
}

void EditorMarginPaintHost::drawMarginText(Surface& surface, int64_t docLine, double x, double top,
                                           double bottom) const
{
    const QStringList lines = marginTextLines(docLine);
    if (lines.isEmpty())
        return;
    // A row shows the first line of the text; the rows are as high as the
    // text's, so further lines would only be painted over by the next row.
    const TextStyle* style = schemeStyle(marginTextStyleKey(docLine));
    // The background covers just the first line's own width, which can be less than the measured
    // margin text width.
    const double width = surface.textWidth(style->font(), lines.front());
    const Surface::Rectangle rect{x, top, x + width, bottom};
    // The text's baseline lies the view style's ascent below the row's top, whatever font the
    // margin style has.
    surface.drawTextOpaque(rect, style->font(), top + editor_->viewStyle().ascent, lines.front(),
                           style->foreground(0), style->background(0));
}
