#pragma once

#include <cstdint>
#include <memory>

class QByteArray;
class QPaintDevice;
class TextStyle;
namespace Json {
class Value;
}

// Reads one "style" object of a colour scheme file into a new style that
// defines exactly what the object sets (the flag word marks the rest as taken
// from "text.default"). Member names and the names of capitalizations,
// weights, stretches and font-style words ignore ASCII case; decoration
// names do not. Unknown members and values of a kind that has no text form are
// ignored. A null or non-object value gives a style that defines nothing.
std::unique_ptr<TextStyle> readStyleEntry(const Json::Value& object, QPaintDevice* paintDevice, double charSpacing);

// The number of a decoration keyword ("wavyLine" 11); 0 for any other text.
uint8_t decorationStyleFromName(const QByteArray& name);
