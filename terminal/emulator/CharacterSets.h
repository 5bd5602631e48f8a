#pragma once

#include <QByteArray>

#include <cstdint>

// The character sets a host can designate (Tovik::Charset values), their
// designators and the mapping of a 7-bit character through a set. The tables
// are built once per process and read from every session thread.
namespace CharacterSets {

// The set whose designator is exactly this text, for a 94- or 96-character
// slot; 0 (CharsetUnknown) when there is none.
int32_t find(const QByteArray& designator, bool ninetySix);
// The first designator of a set; empty for an unknown one.
QByteArray designator(int32_t charset);
bool isNinetySix(int32_t charset);
bool isNational(int32_t charset);

// The Unicode character that the character shows in the set; 0 when the
// character is kept. userPreferred stands in for UserSupplemental.
uint16_t map(int32_t charset, unsigned char character, int32_t userPreferred);

} // namespace CharacterSets
