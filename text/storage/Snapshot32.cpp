/*
 * Answers reads from the gap text that text_ keeps alive. A range lying in one piece of it comes
 * back as a pointer into that piece, any other as a copy.
 */
#include "text/storage/Snapshot32.h"

#include "text/storage/GapTextReader.h"

#include <cstring>

Snapshot32::Snapshot32(const QExplicitlySharedDataPointer<SharedGapText>& text)
    : text_(text)
{
}

Snapshot32::~Snapshot32() = default;

char Snapshot32::charAt(int64_t position) const
{
    return GapTextReader::charAt(*text_, position);
}

int64_t Snapshot32::length() const
{
    return text_->length();
}

const char* Snapshot32::rangePointer(int64_t start, int64_t end)
{
    dropRangeCopy();
    int64_t pieceStart = 0;
    int64_t pieceEnd = 0;
    const char* piece = GapTextReader::rangePointer(*text_, start, &pieceStart, &pieceEnd);
    if (end <= pieceEnd)
        return piece + (start - pieceStart);
    // The extra zeroed byte ends the copy: 10 bytes take 11.
    char* copy = newRangeCopy(end - start + 1);
    GapTextReader::getCharRange(*text_, copy, start, end - start);
    return copy;
}

const char* Snapshot32::block16At(int64_t position)
{
    return GapTextReader::block16At(*text_, position, scratch());
}
