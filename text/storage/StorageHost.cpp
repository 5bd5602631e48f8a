#include "text/storage/StorageHost.h"

StorageHost::~StorageHost() = default;

void StorageHost::notifyRange(int, int64_t, int64_t) {}

QString StorageHost::dateFormat(int) const
{
    return QString();
}
