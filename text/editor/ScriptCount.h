#pragma once

#include <QVariant>

#include <cstdint>

// A repeat count passed with a message: the scripts leave it out for 1.
inline int64_t scriptCount(const QVariant& value)
{
    bool ok = false;
    const qlonglong count = value.toLongLong(&ok);
    return ok && value.isValid() ? static_cast<int64_t>(count) : 1;
}
