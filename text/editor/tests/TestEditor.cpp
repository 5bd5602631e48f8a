/*
 * Gives editor tests a layout that can be worked out by hand, and helpers that fill the document.
 * The line model keeps no copy of the text: it asks the document at each call, so an edit needs no
 * update here and modified() merely counts. A static initialiser installs the factory at program
 * start, ahead of the editors that tests build. setText() clears the recorded events afterwards,
 * while loadText() keeps its edit out of the undo history.
 */
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

int64_t FixedDisplayLines::displayLineCount() const
{
    return document_->lineCount();
}

int64_t FixedDisplayLines::displayLineFromPosition(const LayoutPosition& position) const
{
    return document_->lineFromPosition(std::clamp<int64_t>(position.position, 0, document_->length()));
}

int64_t FixedDisplayLines::positionFromDisplayLine(int64_t displayLine) const
{
    return document_->positionFromLine(displayLine);
}

int64_t FixedDisplayLines::displayLineEnd(int64_t displayLine) const
{
    return document_->lineEnd(displayLine);
}

double FixedDisplayLines::xFromPosition(const LayoutPosition& position) const
{
    const int64_t p = std::clamp<int64_t>(position.position, 0, document_->length());
    // A column is a distance in document positions, so a two-byte character takes two columns, 20
    // units.
    const int64_t column = p - document_->positionFromLine(document_->lineFromPosition(p));
    return static_cast<double>(column + position.virtualSpace) * kColumnWidth;
}

LayoutPosition FixedDisplayLines::positionFromX(int64_t displayLine, double x, int32_t, bool keepVirtualSpace) const
{
    if (displayLine >= displayLineCount())
        return LayoutPosition{document_->length(), 0, false};
    const int64_t start = positionFromDisplayLine(displayLine);
    const int64_t end = displayLineEnd(displayLine);
    const int64_t column = std::max<int64_t>(0, static_cast<int64_t>(std::lround(x / kColumnWidth)));
    if (start + column <= end)
        return LayoutPosition{start + column, 0, false};
    // With "ab" at 0 to 2 and x = 47, the column rounds to 5: the result is position 2 with
    // virtual space 3, or 0 if virtual space is not kept.
    return LayoutPosition{end, keepVirtualSpace ? static_cast<int32_t>(start + column - end) : 0, false};
}

void FixedDisplayLines::modified(int64_t, int64_t, int64_t)
{
    ++modifications;
}

std::unique_ptr<DisplayLineModel> TestLayoutFactory::createDisplayLineModel(Document* document)
{
    return std::make_unique<FixedDisplayLines>(document);
}

std::unique_ptr<LinePainter> TestLayoutFactory::createLinePainter(Document*, DisplayLineModel*)
{
    return std::make_unique<NullLinePainter>();
}

namespace {
LayoutFactory* installTestFactory()
{
    // install() gets only an address, so the factory is a static that outlives the call.
    static TestLayoutFactory factory;
    LayoutFactory::install(&factory);
    return &factory;
}
} // namespace

// The factory must be in place before the Editor base is built.
static LayoutFactory* const g_installed = installTestFactory();

TestEditor::TestEditor() = default;

std::vector<int> TestEditor::eventTypes() const
{
    std::vector<int> types;
    for (const auto& e : events)
        types.push_back(static_cast<int>(e->type()));
    return types;
}

void TestEditor::setText(const char* text)
{
    document()->replaceRange(0, -1, text, document()->length());
    events.clear();
}

void TestEditor::loadText(const std::string& text)
{
    Document& doc = *document();
    doc.setUndoCollection(false);
    doc.replaceRange(0, static_cast<int64_t>(text.size()), text.data(), doc.length());
    // Collection ends up on whatever it was before the call.
    doc.setUndoCollection(true);
}
