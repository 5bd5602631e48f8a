/*
 * Supplies default answers for a host without the optional parts, and sorts single bytes into
 * character classes.
 */
#include "text/storage/StorageHost.h"

#include "text/storage/CSuperBufferBase.h"

StorageHost::~StorageHost() = default;

void StorageHost::notifyRange(int, int64_t, int64_t) {}

QString StorageHost::dateFormat(int) const
{
    return QString();
}

CSuperBufferBase* StorageHost::storage() const
{
    return nullptr;
}

bool StorageHost::activeSelection(QByteArray*, bool*) const
{
    return false;
}

int StorageHost::characterClassAt(int64_t position) const
{
    const CSuperBufferBase* text = storage();
    // Without a storage the byte counts as 0, which gives class 3.
    const unsigned char c = text ? static_cast<unsigned char>(text->charAt(position)) : 0;
    if (c == '\r' || c == '\n')
        return 0;
    // Tab and line ends lie below 0x20, so they must be tested before the control class.
    if (c == ' ' || c == '\t')
        return 9;
    if (c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return 12;
    if (c < 0x20 || c == 0x7F)
        return 3;
    if (c >= 0x21 && c <= 0x7E)
        return 8;
    return 7;
}
