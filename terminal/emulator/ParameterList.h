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
// Only the elements that are decimal numbers (a sign allowed).
std::vector<int> convertible(const QByteArray& text);

} // namespace ParameterList
