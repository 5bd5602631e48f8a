/*
 * Builds the flag array and replaces it whole on reset, which invalidates references obtained from
 * array().
 */
#include "text/storage/LineStateFlags.h"

LineStateFlags::LineStateFlags(unsigned char defaultValue)
    : array_(new LineStateArray(1, defaultValue)), defaultValue_(defaultValue)
{
}

LineStateFlags::~LineStateFlags() = default;

void LineStateFlags::reset()
{
    array_.reset(new LineStateArray(1, defaultValue_));
}
