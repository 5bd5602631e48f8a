#pragma once

#include <cstddef>
#include <functional>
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

// Every member of a flat element in the order written, each value's span
// relative to the element.
void flatMembers(std::string_view object, const std::function<void(std::string_view name, Span value)>& visit);

// Whether a flat element is laid out as the program's JSON writer writes an
// object one level into an array (four-space indents, " : ", members in byte
// order of their names, strings escaped only where it must, integers): such
// a text can be written back as it is.
bool inWriterLayout(std::string_view object);

} // namespace JsonSlices
