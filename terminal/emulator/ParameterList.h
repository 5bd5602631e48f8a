#pragma once

#include <QByteArray>

#include <vector>

// The ";"-separated numbers of a control sequence's parameter text.
namespace ParameterList {

// Every element in order; one that is not a decimal number, or does not fit
// an int, counts as 0. The empty text is one element.
void numbers(const char* text, int length, std::vector<int>& out);
inline void numbers(const QByteArray& text, std::vector<int>& out)
{
    numbers(text.constData(), text.size(), out);
}
// The same into out, without a call to the allocator: the number of
// elements, or -1 when there are more than capacity.
int numbers(const char* text, int length, int* out, int capacity);
// The numbers of a renditions text whose elements may have ":"-separated
// parts (ITU T.416), spelt as the ";" form says the same: 38:2:cs:r:g:b
// and 38:2:r:g:b give 38, 2, r, g, b; 38:5:i gives 38, 5, i (so 48 and 58);
// an underline style 4:0 gives 24 and 4:1 to 4:5 give 4. An element of
// parts that says none of these gives nothing.
void renditions(const char* text, int length, std::vector<int>& out);
// Only the elements that are decimal numbers (a sign allowed).
std::vector<int> convertible(const QByteArray& text);

} // namespace ParameterList
