#include "text/layout/LineLayoutWrapMeasurer.h"

#include "text/document/Document.h"
#include "text/layout/LineLayout.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/TextStyle.h"

#include <algorithm>

LineLayoutWrapMeasurer::LineLayoutWrapMeasurer(const LineLayoutHost& host)
    : host_(host)
{
}

LineLayoutWrapMeasurer::~LineLayoutWrapMeasurer() = default;

void LineLayoutWrapMeasurer::beginPass() const
{
    // A layout keeps a window into the document's storage: it may live only
    // while nothing edits the document, so never beyond the pass.
    if (passDepth_++ == 0)
        passLayout_ = std::make_unique<LineLayout>(host_, false);
}

void LineLayoutWrapMeasurer::endPass() const
{
    if (passDepth_ > 0 && --passDepth_ == 0)
        passLayout_.reset();
}

double LineLayoutWrapMeasurer::advance(const Document&, int64_t position, int64_t end, double x,
                                       int64_t* next) const
{
    std::unique_ptr<LineLayout> single;
    LineLayout* layout = passLayout_.get();
    if (!layout) {
        single = std::make_unique<LineLayout>(host_, false);
        layout = single.get();
    }
    const double after = layout->advance(position, end, x);
    *next = std::clamp<int64_t>(layout->next(), position + 1, std::max(end, position + 1));
    return std::max(after, x);
}

double LineLayoutWrapMeasurer::widestByte() const
{
    LineLayout layout(host_, false);
    double widest = layout.tabWidth();
    for (uint32_t code = 0; code < 0x20; ++code) {
        if (code != '\t' && code != '\n' && code != '\r')
            widest = std::max(widest, layout.controlCharWidth(code));
    }
    // Single-byte encodings show these as one byte each too.
    for (uint32_t code = 0x7F; code <= 0x9F; ++code)
        widest = std::max(widest, layout.controlCharWidth(code));
    // Bytes that begin no character show as their value.
    widest = std::max(widest, layout.undecodableByteWidth(0xFF));
    if (TextStyle* style = host_.styleAt(0)) {
        widest = std::max(widest, style->maxWidth());
        widest = std::max(widest, style->charWidth(' ') * layout.tabSize());
    }
    return widest;
}

double LineLayoutWrapMeasurer::plainByteWidth() const
{
    // On a grid every printable ASCII character takes one cell a space wide.
    return host_.gridColumns() ? host_.spaceWidth() : 0.0;
}

double LineLayoutWrapMeasurer::spaceWidth() const
{
    return host_.spaceWidth();
}
