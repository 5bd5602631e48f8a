/*
 * Keeps the fixed table of codec records and finds one by name, scanning from the front.
 */
#include "text/regex/CodecDescriptor.h"

#include <strings.h>

namespace {

// The order decides which record wins when names are equal. Change CodecRecordCount together with
// the list: too few entries would leave null pointers at the end, which findCodecByName would
// dereference.
const CodecDescriptor* const records[CodecRecordCount] = {
    &CodecUsAscii,   &CodecIso8859_1,  &CodecIso8859_2,  &CodecIso8859_3,  &CodecIso8859_4,
    &CodecIso8859_5, &CodecIso8859_6,  &CodecIso8859_7,  &CodecIso8859_8,  &CodecIso8859_9,
    &CodecIso8859_10, &CodecIso8859_11, &CodecIso8859_13, &CodecIso8859_14, &CodecIso8859_15,
    &CodecIso8859_16, &CodecUtf8,      &CodecUtf16BE,    &CodecUtf16LE,    &CodecUtf32BE,
    &CodecUtf32LE,   &CodecEucJp,      &CodecEucTw,      &CodecEucKr,      &CodecEucCn,
    &CodecShiftJis,  &CodecCp932,      &CodecKoi8,       &CodecKoi8R,      &CodecCp1251,
    &CodecBig5,      &CodecGb18030,
};

} // namespace

const CodecDescriptor* const* codecRecords()
{
    return records;
}

const CodecDescriptor* findCodecByName(const char* name)
{
    if (!name)
        return nullptr;
    for (const CodecDescriptor* record : records) {
        if (strcasecmp(record->name, name) == 0)
            return record;
    }
    return nullptr;
}
