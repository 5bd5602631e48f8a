#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

// Finding values in JSON text without building them: the sessions file is
// kept as it was read and a session is only parsed when it is used.
// Accepts what the program's JSON reader accepts (comments, trailing commas,
// anything after the root), so that a file it reads is never called damaged.
namespace JsonSlices {

struct Span {
    size_t begin = 0;
    size_t end = 0;
};

struct Element {
    Span span;
    // The longest string in it, member names included, in stored bytes.
    size_t longestString = 0;
    // An object of scalars, without comments or escaped names: its members
    // can be found by their names alone (findFlatMember).
    bool flat = false;
};

// The elements of the JSON array that is the text's root; false when the
// text is no well-formed JSON array.
bool splitArray(std::string_view text, std::vector<Element>* elements);

enum class Member { Absent, Found, Unsure };

// The value of the last member of that name in the object of the text (an
// element splitArray found). Unsure when a member name is written with
// escapes: only a parse can tell what it names.
Member findMember(std::string_view object, std::string_view name, Span* value);
// The same for a flat element, without walking its members: most sessions
// are flat, and a list of them reads a few members of each.
Member findFlatMember(std::string_view object, std::string_view name, Span* value);

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the value starting at p ends in a flat element: after a string's
// closing quote, or at the first comma, brace or blank after anything else.
inline const char* flatValueEnd(const char* p, const char* end)
{
    if (p < end && *p == '"') {
        const char* q = p + 1;
        for (; q < end && *q != '"'; ++q) {
            if (*q == '\\')
                ++q;
        }
        return q < end ? q + 1 : end;
    }
    while (p < end && *p != ',' && *p != '}' && !isBlank(*p))
        ++p;
    return p;
}

// Every member of a flat element in the order written, each value's span
// relative to the element: visit(std::string_view name, Span value).
template <typename Visit>
void flatMembers(std::string_view object, Visit&& visit)
{
    const char* const begin = object.data();
    const char* const end = begin + object.size();
    const char* p = begin + 1;
    for (;;) {
        // The next name; a flat element's names hold no escaped quote.
        const auto* open = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
        if (!open)
            return;
        const auto* close = static_cast<const char*>(std::memchr(open + 1, '"', size_t(end - open - 1)));
        if (!close)
            return;
        p = close + 1;
        while (p < end && *p != ':')
            ++p;
        ++p;
        while (p < end && isBlank(*p))
            ++p;
        const char* valueEnd = flatValueEnd(p, end);
        visit(std::string_view(open + 1, size_t(close - open - 1)), Span{size_t(p - begin), size_t(valueEnd - begin)});
        p = valueEnd;
    }
}

// Whether a flat element is laid out as the program's JSON writer writes an
// object one level into an array (four-space indents, " : ", members in byte
// order of their names, strings escaped only where it must, integers): such
// a text can be written back as it is.
bool inWriterLayout(std::string_view object);

} // namespace JsonSlices
