/*
 * Keeps a 64-bit value and an optional underline colour for each position, in two run stores of
 * equal length. Fills report a changed range to the document if there is one. The underline store
 * is created by the first fill with a colour other than 0; until then colours read as 0.
 * followChange keeps both stores in step with text edits.
 */
#include "text/storage/AttributeLayer.h"

#include "text/storage/RunStyles.h"
#include "text/storage/StorageHost.h"

#include <algorithm>

AttributeLayer::AttributeLayer(StorageHost* document, int64_t length)
    : document_(document), values_(new Uint64RunStyles(length))
{
}

AttributeLayer::~AttributeLayer() = default;

// Filling with any value also clears the underline over the range, and a change in either store
// leads to one notification for both.
bool AttributeLayer::fillRange(int64_t position, uint64_t value, int64_t length)
{
    bool changed = false;
    values_->fillRange(position, value, length, &changed);
    if (underlines_) {
        bool cleared = false;
        underlines_->fillRange(position, 0, length, &cleared);
        changed = changed || cleared;
    }
    if (changed && document_)
        document_->notifyRange(kRangeEvent, position, position + length);
    return changed;
}

uint64_t AttributeLayer::valueAt(int64_t position) const
{
    return values_->valueAt(position);
}

void AttributeLayer::fillUnderlineRange(int64_t position, uint64_t colour, int64_t length)
{
    // Colour 0 is what underlineAt returns without a store, so clearing needs none. A new store
    // takes the length of values_ so that positions match.
    if (!underlines_) {
        if (colour == 0)
            return;
        underlines_ = std::make_unique<Uint64RunStyles>(values_->length());
    }
    bool changed = false;
    underlines_->fillRange(position, colour, length, &changed);
    if (changed && document_)
        document_->notifyRange(kRangeEvent, position, position + length);
}

uint64_t AttributeLayer::underlineAt(int64_t position) const
{
    return underlines_ ? underlines_->valueAt(position) : 0;
}

// Gives the stretch on which both value and underline are constant. With a value run from 0 to 10
// and an underline run from 4 to 20, position 5 yields 4 to 10.
void AttributeLayer::runAround(int64_t position, int64_t* start, int64_t* end) const
{
    const int32_t run = values_->runFromPosition(position);
    *start = values_->runStart(run);
    *end = values_->runEnd(run);
    if (!underlines_)
        return;
    const int32_t under = underlines_->runFromPosition(position);
    *start = std::max(*start, underlines_->runStart(under));
    *end = std::min(*end, underlines_->runEnd(under));
}

// Run numbers here and below refer to the values alone; underline borders do not split them.
int32_t AttributeLayer::runFromPosition(int64_t position) const
{
    return values_->runFromPosition(position);
}

int32_t AttributeLayer::runCount() const
{
    return values_->runCount();
}

int64_t AttributeLayer::runStart(int32_t run) const
{
    return values_->runStart(run);
}

int64_t AttributeLayer::runEnd(int32_t run) const
{
    return values_->runEnd(run);
}

uint64_t AttributeLayer::runValue(int32_t run) const
{
    return values_->valueOfRun(run);
}

// Unlike fillRange, this neither clears underlines nor notifies the document.
void AttributeLayer::setRunValue(int32_t run, uint64_t value)
{
    values_->setRunValue(run, value);
}

int64_t AttributeLayer::length() const
{
    return values_->length();
}

void AttributeLayer::followChange(int64_t position, int64_t insertedLength, int64_t deletedLength)
{
    // Clears the deleted stretch while positions still have their old meaning, so the notification
    // covers the old range.
    if (deletedLength > 0)
        fillRange(position, 0, deletedLength);
    // Only the net difference moves positions. Replacing 5 units by 3 clears 5, then removes 2,
    // which leaves 3 cleared positions for the new text.
    const int64_t delta = insertedLength - deletedLength;
    for (Uint64RunStyles* runs : {values_.get(), underlines_.get()}) {
        if (!runs)
            continue;
        if (delta < 0)
            runs->deleteRange(position, -delta);
        else if (delta > 0)
            runs->insertSpace(position, delta, 2);
    }
}
