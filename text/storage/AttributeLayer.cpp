#include "text/storage/AttributeLayer.h"

#include "text/storage/RunStyles.h"
#include "text/storage/StorageHost.h"

AttributeLayer::AttributeLayer(StorageHost* document, int64_t length)
    : document_(document), values_(new Uint64RunStyles(length))
{
}

AttributeLayer::~AttributeLayer() = default;

bool AttributeLayer::fillRange(int64_t position, uint64_t value, int64_t length)
{
    bool changed = false;
    values_->fillRange(position, value, length, &changed);
    if (changed && document_)
        document_->notifyRange(kRangeEvent, position, position + length);
    return changed;
}

uint64_t AttributeLayer::valueAt(int64_t position) const
{
    return values_->valueAt(position);
}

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
    if (deletedLength > 0)
        fillRange(position, 0, deletedLength);
    const int64_t delta = insertedLength - deletedLength;
    if (delta < 0)
        values_->deleteRange(position, -delta);
    else if (delta > 0)
        values_->insertSpace(position, delta, 2);
}
