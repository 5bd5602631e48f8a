/*
 * Fetches the reader's run around a position the current one misses and keeps it for later reads,
 * or reads single bytes through the reader.
 */
#include "text/regex/SubjectRun.h"

#include "text/regex/ByteReader.h"

void SubjectRun::reset(const ByteReader* reader)
{
    reader_ = reader;
    data_ = nullptr;
    start_ = 0;
    length_ = 0;
    lends_ = reader && lendsRuns(reader);
}

bool SubjectRun::load(int64_t x)
{
    int64_t runStart = 0;
    int64_t runEnd = 0;
    const char* run = readerRun(reader_, x, &runStart, &runEnd);
    // A refused run leaves the previous one in place.
    if (!run || x < runStart || x >= runEnd)
        return false;
    data_ = reinterpret_cast<const uint8_t*>(run);
    start_ = runStart;
    length_ = runEnd - runStart;
    return true;
}

uint8_t SubjectRun::slowAt(int64_t x)
{
    if (lends_ && x >= 0 && load(x))
        return data_[x - start_];
    return reader_->at(x);
}
