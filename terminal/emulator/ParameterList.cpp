/*
 * Turns parameter text into numbers in a single pass over the fields, where a bad field still
 * yields 0 so that later ones keep their positions. Both numbers overloads share that pass;
 * renditions also runs it on each colon-separated part before rewriting the element. convertible
 * goes its own way and leaves bad items out.
 */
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
        // The end closes a field just as ';' does, so "5;" gives 5, 0 and empty text gives a
        // single 0.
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
            // Checked after each digit, and a bad field takes no more of them, so value stays far
            // below the int64_t limit however long the run is.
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
        // Tested when a further field arrives, so exactly capacity fields still fit. On -1 the
        // first capacity values have already been written.
        if (count == capacity)
            return false;
        out[count++] = value;
        return true;
    });
    return whole ? count : -1;
}

void renditions(const char* text, int length, std::vector<int>& out)
{
    out.clear();
    std::vector<int> parts;
    const auto take = [](std::vector<int>& to) {
        return [&to](int value) {
            to.push_back(value);
            return true;
        };
    };
    const int size = std::max(length, 0);
    // from may equal size: a trailing ';' leaves one more empty element, which must count as 0.
    for (int from = 0; from <= size;) {
        const int stop = int(std::find(text + from, text + size, ';') - text);
        if (std::find(text + from, text + stop, ':') == text + stop) {
            forEachField(text + from, stop - from, take(out));
            from = stop + 1;
            continue;
        }
        parts.clear();
        // Runs at least once because from <= stop, so parts[0] below exists; an empty part is kept
        // as 0.
        for (int part = from; part <= stop;) {
            const int next = int(std::find(text + part, text + stop, ':') - text);
            forEachField(text + part, next - part, take(parts));
            part = next + 1;
        }
        from = stop + 1;
        const int kind = parts[0];
        const size_t count = parts.size();
        const bool colour = kind == 38 || kind == 48 || kind == 58;
        if (kind == 4 && count == 2 && parts[1] <= 5) {
            out.push_back(parts[1] == 0 ? 24 : 4);
        } else if (colour && count == 3 && parts[1] == 5) {
            out.insert(out.end(), parts.begin(), parts.end());
        } else if (colour && count >= 5 && parts[1] == 2) {
            // With the colour space's id (maybe empty) the colour comes after it.
            const size_t red = count == 5 ? 2 : 3;
            out.insert(out.end(), {kind, 2, parts[red], parts[red + 1], parts[red + 2]});
        }
    }
}

std::vector<int> convertible(const QByteArray& text)
{
    std::vector<int> values;
    // Skipped items close the gap: "1;x;3" gives 1, 3, and empty text gives an empty list.
    for (const QByteArray& item : text.split(';')) {
        bool ok = false;
        const int v = item.toInt(&ok);
        if (ok)
            values.push_back(v);
    }
    return values;
}

} // namespace ParameterList
