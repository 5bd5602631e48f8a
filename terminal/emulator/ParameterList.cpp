#include "terminal/emulator/ParameterList.h"

#include <cstdint>
#include <cstring>

namespace ParameterList {

void numbers(const QByteArray& text, std::vector<int>& out)
{
    out.clear();
    const char* p = text.constData();
    const char* end = p + text.size();
    while (true) {
        const char* stop = static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
        if (!stop)
            stop = end;
        int64_t value = 0;
        bool ok = stop > p;
        for (const char* c = p; c < stop && ok; ++c) {
            ok = *c >= '0' && *c <= '9';
            value = value * 10 + (*c - '0');
            ok = ok && value <= INT32_MAX;
        }
        out.push_back(ok ? int(value) : 0);
        if (stop == end)
            break;
        p = stop + 1;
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
