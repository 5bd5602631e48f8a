// Content kinds (binary, text, terminal) and the fixed-width layout in which
// binary content is shown: byte cells of digits in a chosen base, with gaps
// between column groups.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ViewStyle.h"

#include <algorithm>
#include <cmath>

namespace {
// Digits of the largest byte value written in base b.
int32_t digitsOfByte(int32_t base)
{
    // The count is the number of divisions by the base until 255 reaches zero: base 16 goes 255,
    // 15, 0 and gives 2, base 10 gives 3 and base 2 gives 8. The base must be at least 2, since
    // dividing by 1 would never end the loop; setHexBase checks this before calling.
    int32_t digits = 0;
    for (int32_t v = 255; v > 0; v /= base)
        ++digits;
    return digits;
}
} // namespace

void Editor::applyContentKind(int32_t kind)
{
    if (kind == contentKind_)
        return;
    // Stored before the calls below because applyHexMode reads contentKind_ to decide about
    // wrapping.
    contentKind_ = kind;
    if (kind == BinaryContent)
        setWrap(Tovik::NoWrap, 0);
    if (kind == TerminalContent) {
        doc_->deleteUndoHistory();
        doc_->setUndoCollection(false);
        // The terminal writes through its own operations, lifting this for them.
        doc_->setReadOnly(true);
        doc_->ensureTimestampLayer();
        setScrollBarAlwaysOn(Tovik::Vertical);
    }
    // These calls run on any change of kind, so leaving the terminal or binary kind switches its
    // modes off again.
    doc_->setAlwaysSaved(kind == TerminalContent);
    viewStyle_->setAttributeMode(kind == TerminalContent);
    applyHexMode(kind == BinaryContent);
}

void Editor::applyHexMode(bool on)
{
    if (on == hexMode_)
        return;
    hexMode_ = on;
    if (on) {
        if (contentKind_ == TerminalContent)
            setWrap(Tovik::NoWrap, wrapColumns_);
        // Repairs a base that has no usable digit set. hexMode_ is already true here, so
        // setHexBase also clamps the caret digits and invalidates the style.
        if (hexBase_ < 2 || hexBase_ > 36)
            setHexBase(16);
    } else {
        // Off the fixed-width layout a digit offset means nothing.
        for (int i = 0; i < selection_->rangeCount(); ++i) {
            // The range is a copy, so a changed end takes effect only through setRangeAt below.
            SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
            bool changed = false;
            for (SelectionPosition* end : {&range.caret(), &range.anchor()}) {
                if (end->hasVirtualSpace()) {
                    end->setVirtualSpace(0);
                    end->resetX();
                    changed = true;
                }
            }
            if (changed)
                selection_->setRangeAt(static_cast<uint32_t>(i), range);
        }
    }
    // Typing in hex mode replaces digits, shown by a block caret.
    setCaretShape(on ? Tovik::BlockCaret : Tovik::LineCaret);
    setOvertype(on);
    displayLines_->setFixedWidthColumns(on ? hexColumns_ : 0);
    updateNumberMarginWidths();
    invalidateStyle();
}

void Editor::setHexBase(int32_t base)
{
    if (base == hexBase_ || base < 2 || base > 36)
        return;
    hexBase_ = base;
    hexDigits_ = digitsOfByte(base);
    if (hexMode_) {
        // A smaller cell can leave a caret on a digit that no longer exists: from base 2 to base
        // 16 a cell shrinks from 8 digits to 2, and digit offset 7 becomes 1.
        clampCaretDigits();
        invalidateStyle();
    }
}

void Editor::setHexColumns(int32_t columns)
{
    // The count must stay positive because columnGapUnits takes positions modulo hexColumns_.
    if (columns == hexColumns_ || columns <= 0)
        return;
    hexColumns_ = columns;
    // Outside hex mode the value is just stored; applyHexMode hands it to the display-line model
    // when the mode goes on.
    if (hexMode_) {
        displayLines_->setFixedWidthColumns(hexColumns_);
        updateNumberMarginWidths();
        invalidateStyle();
    }
}

void Editor::setHexGroup(int32_t group)
{
    // A group below 1 is refused because columnGapUnits divides by it.
    if (group == hexGroup_ || group < 1)
        return;
    hexGroup_ = group;
    if (hexMode_)
        invalidateStyle();
}

void Editor::clampCaretDigits()
{
    // In hex mode the virtual space of a position holds the digit index inside its byte cell, so
    // the valid range is 0 to hexDigits_ - 1.
    const int64_t last = std::max(0, hexDigits_ - 1);
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
        bool changed = false;
        for (SelectionPosition* end : {&range.caret(), &range.anchor()}) {
            if (end->virtualSpace() > last) {
                end->setVirtualSpace(last);
                end->resetX();
                changed = true;
            }
        }
        if (changed)
            selection_->setRangeAt(static_cast<uint32_t>(i), range);
    }
}

// Gives the extra width before a column, already multiplied by the space width. With 16 columns in
// groups of 4, column 4 gets one space, and column 8 gets two because it also falls on the step of
// 8. Column 0 and positions inside a cell get none.
double Editor::columnGapUnits(const SelectionPosition& position) const
{
    const int64_t column = position.position() % hexColumns_;
    if (column == 0 || position.hasVirtualSpace())
        return 0.0;
    const int64_t minorStep = hexColumns_ < 16 ? 4 : 8;
    int units = 0;
    if (column % hexGroup_ == 0)
        ++units;
    if (column % minorStep == 0)
        ++units;
    return units * viewStyle_->spaceWidth;
}

double Editor::fixedLineWidth()
{
    // A cached value of -1 means not yet computed; the comparison allows a rounding error of
    // 2^-52.
    if (std::fabs(fixedLineWidthCache_ + 1.0) > std::ldexp(1.0, -52))
        return fixedLineWidthCache_;
    const int32_t digits = std::max(1, hexDigits_);
    // For 16 columns of 2 digits in groups of 4 this is 32 character widths plus 4 spaces, and the
    // loop adds 4 more spaces for the gaps at columns 4, 8 and 12.
    double width = hexColumns_ * viewStyle_->averageCharWidth * digits + 4 * viewStyle_->spaceWidth;
    for (int32_t i = 0; i < hexColumns_; ++i)
        width += columnGapUnits(SelectionPosition(i));
    fixedLineWidthCache_ = width;
    return width;
}
