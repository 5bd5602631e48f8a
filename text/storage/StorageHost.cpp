#include "text/storage/StorageHost.h"

StorageHost::~StorageHost() = default;
