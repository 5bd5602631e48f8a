#include "terminal/emulator/ParameterList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ParameterList {

void numbers(const char* text, int length, std::vector<int>& out)
{
    out.clear();
    const char* p = text;
    const char* const end = p + std::max(length, 0);
    // One pass: a field is its value when it is a non-empty run of digits
    // that fits an int, and 0 otherwise.
    int64_t value = 0;
    bool digits = false;
    bool bad = false;
    for (;; ++p) {
        if (p == end || *p == ';') {
            out.push_back(digits && !bad ? int(value) : 0);
            if (p == end)
                break;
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

int numbers(const char* text, int length, int* out, int capacity)
{
    const char* p = text;
    const char* const end = p + std::max(length, 0);
    int count = 0;
    int64_t value = 0;
    bool digits = false;
    bool bad = false;
    for (;; ++p) {
        if (p == end || *p == ';') {
            if (count == capacity)
                return -1;
            out[count++] = digits && !bad ? int(value) : 0;
            if (p == end)
                return count;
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
