#include "terminal/emulator/ParameterList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Hands each ";"-separated field to take in one pass: a field is its value
// when it is a non-empty run of digits that fits an int, and 0 otherwise.
// Stops early when take returns false; returns whether every field was taken.
template<typename Take>
bool forEachField(const char* text, int length, Take take)
{
    const char* p = text;
    const char* const end = p + std::max(length, 0);
    int64_t value = 0;
    bool digits = false;
    bool bad = false;
    for (;; ++p) {
        if (p == end || *p == ';') {
            if (!take(digits && !bad ? int(value) : 0))
                return false;
            if (p == end)
                return true;
            value = 0;
            digits = false;
            bad = false;
        } else if (*p < '0' || *p > '9') {
            bad = true;
        } else if (!bad) {
            value = value * 10 + (*p - '0');
            digits = true;
            bad = value > INT32_MAX;
        }
    }
}

} // namespace

namespace ParameterList {

void numbers(const char* text, int length, std::vector<int>& out)
{
    out.clear();
    forEachField(text, length, [&out](int value) {
        out.push_back(value);
        return true;
    });
}

int numbers(const char* text, int length, int* out, int capacity)
{
    int count = 0;
    const bool whole = forEachField(text, length, [&](int value) {
        if (count == capacity)
            return false;
        out[count++] = value;
        return true;
    });
    return whole ? count : -1;
}

std::vector<int> convertible(const QByteArray& text)
{
    std::vector<int> values;
    for (const QByteArray& item : text.split(';')) {
        bool ok = false;
        const int v = item.toInt(&ok);
        if (ok)
            values.push_back(v);
    }
    return values;
}

} // namespace ParameterList
