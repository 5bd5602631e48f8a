#include "text/storage/CSuperBuffer32.h"

#include "text/storage/GapTextReader.h"
#include "text/storage/Snapshot32.h"

#include <cstring>

CSuperBuffer32::CSuperBuffer32(StorageHost* host)
    : CSuperBufferBase(host), text_(new SharedGapText)
{
}

CSuperBuffer32::~CSuperBuffer32() = default;

int64_t CSuperBuffer32::maximumLength() const
{
    return INT32_MAX - 1;
}

bool CSuperBuffer32::isShared() const
{
    return text_->ref.loadRelaxed() != 1;
}

char CSuperBuffer32::charAt(int64_t position) const
{
    return GapTextReader::charAt(*text_, position);
}

int64_t CSuperBuffer32::getCharRange(char* buffer, int64_t position, int64_t count) const
{
    return GapTextReader::getCharRange(*text_, buffer, position, count);
}

bool CSuperBuffer32::matchesText(const char* text, int64_t start, int64_t end) const
{
    return GapTextReader::matchesText(*text_, text, start, end);
}

const char* CSuperBuffer32::rangePointer(int64_t position, int64_t* start, int64_t* end) const
{
    return GapTextReader::rangePointer(*text_, position, start, end);
}

const char* CSuperBuffer32::block16At(int64_t position) const
{
    return GapTextReader::block16At(*text_, position, scratch());
}

std::unique_ptr<Snapshot> CSuperBuffer32::createSnapshot() const
{
    return std::unique_ptr<Snapshot>(new Snapshot32(text_));
}

void CSuperBuffer32::overwrite(int64_t position, const char* bytes, int64_t count)
{
    if (position + count > text_->length())
        return;
    text_->writeRange(static_cast<int32_t>(position), bytes, static_cast<int32_t>(count));
}

bool CSuperBuffer32::applyChange(const TextChange& c)
{
    if (!checkChange(c).isEmpty())
        return false;
    // Readers of a snapshot keep the old bytes: copy before the first write.
    // The room is made first, so that a text that cannot grow stays as it was.
    text_.detach();
    const int64_t same = std::min(c.insertedLength, c.deletedLength);
    if (c.insertedLength > same && !text_->roomFor(static_cast<int32_t>(c.insertedLength - same)))
        return false;
    CSuperBufferBase::applyChange(c);
    if (same > 0)
        overwrite(c.position, c.inserted, same);
    if (c.insertedLength > same) {
        if (!text_->insertFromArray(c.position + same, c.inserted + same, c.insertedLength - same))
            throw std::bad_alloc();
    } else if (c.deletedLength > same) {
        text_->removeRange(c.position + same, c.deletedLength - same);
        giveBackRoom();
    }
    return true;
}

int64_t CSuperBuffer32::allocatedBytes() const
{
    return text_->allocated();
}

// A text gives memory back only once it fills less than a quarter of it, and
// keeps the growth reserve. A scrollback that drops its oldest lines as fast as
// new ones arrive deletes a large share of its text on every refresh: giving
// that back each time made the next refresh map and fault in megabytes anew,
// a stall of up to hundreds of milliseconds.
void CSuperBuffer32::giveBackRoom()
{
    const int64_t length = text_->length();
    if (text_->allocated() > kGiveBackFrom && length < text_->allocated() / 4)
        text_->reAllocate(length + length / 2);
}
