#pragma once

#include <QString>

#include <cstdint>

// A byte count for people: the number with two decimals in the locale's
// format, a blank and "Bytes", "KB", "MB" or "GB" (steps of 1024).
QString formatByteSize(int64_t bytes);
