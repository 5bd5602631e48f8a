/*
 * Builds a style from a JSON object by mapping each member name to a Key and letting that key pick
 * both the conversion of the value and the setter that receives it. A member that is unknown or
 * cannot be converted reaches no setter, so it leaves the fresh style as it was. Keyword values
 * are found by a linear search through small constant tables. Nothing is kept between calls and
 * nothing is reported: a bad member is passed over and the others are still applied.
 */
#include "lang/grammar/StyleEntryReader.h"

#include "text/layout/TextStyle.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <json/value.h>

#include <cmath>

namespace {

// Names in these tables must be lower case, because lookUp compares them byte for byte with text
// its callers have lowered.
struct NamedValue {
    const char* name;
    int value;
};

const NamedValue capitalizations[] = {
    {"mixedcase", QFont::MixedCase}, {"uppercase", QFont::AllUppercase}, {"lowercase", QFont::AllLowercase}};

// On the scale where QFont::Normal is 50, not the one that runs from 100 to 900.
const NamedValue weights[] = {{"light", 25}, {"normal", 50}, {"demibold", 63}, {"bold", 75}, {"black", 87}};

// Percentages of the normal width, so 200 is twice as wide.
const NamedValue stretches[] = {
    {"ultracondensed", 50}, {"extracondensed", 62}, {"condensed", 75}, {"semicondensed", 87},
    {"unstretched", 100},   {"semiexpanded", 112},  {"expanded", 125},  {"extraexpanded", 150},
    {"ultraexpanded", 200}};

// Matched exactly: an author's "WavyLine" is not a decoration.
const char* const decorationNames[] = {
    "null",          "hidden",      "solidLine",      "doubleLine",     "thickLine",
    "hotspot",       "dotLine",     "dashLine",       "dashDotLine",    "dashDotDotLine",
    "strikeLine",    "wavyLine",    "background",     "lineBackground", "lineEndingBackground",
    "box",           "roundBox",    "dashedBox",      "dottedBox"};

// An unlisted word, the empty one included, yields `plain`. Callers pass that on to a setter, so a
// misspelt weight sets normal weight instead of leaving the weight unset.
template <size_t N>
int lookUp(const NamedValue (&table)[N], const QByteArray& lowerName, int plain)
{
    for (const NamedValue& entry : table) {
        if (lowerName == entry.name)
            return entry.value;
    }
    return plain;
}

// The text form of a scalar; false for arrays and objects, which have none.
bool textOf(const Json::Value& value, QByteArray& text)
{
    if (value.isArray() || value.isObject())
        return false;
    // Null becomes empty text and still reaches its setter, while an array or object is dropped.
    text = value.isNull() ? QByteArray() : QByteArray::fromStdString(value.asString());
    return true;
}

// The integer part of a number, null reading as 0; false for other kinds.
bool integerOf(const Json::Value& value, int& result)
{
    if (value.isNull()) {
        result = 0;
        return true;
    }
    // The separate test for booleans keeps `true` from being read as the size 1.
    if (!value.isNumeric() || value.isBool())
        return false;
    // Bounded before the conversion: a size of 1e300 is only a large size.
    const double number = std::max(-1e9, std::min(value.asDouble(), 1e9));
    // Cuts toward zero: 12.9 gives 12 and -0.5 gives 0.
    result = int(std::trunc(number));
    return true;
}

enum class Key {
    Foreground,
    Background,
    FontFamily,
    FontSize,
    FontCapitalize,
    FontWeight,
    FontStyle,
    FontStretch,
    DecorationStyle,
    DecorationForeground,
    DecorationBackground,
    Unknown
};

Key keyOf(const std::string& member)
{
    static const struct {
        const char* lowerName;
        Key key;
    } keys[] = {
        {"foreground", Key::Foreground},
        {"background", Key::Background},
        {"fontfamily", Key::FontFamily},
        {"fontsize", Key::FontSize},
        {"fontcapitalize", Key::FontCapitalize},
        {"fontweight", Key::FontWeight},
        {"fontstyle", Key::FontStyle},
        {"fontstretch", Key::FontStretch},
        {"decorationstyle", Key::DecorationStyle},
        {"decorationforeground", Key::DecorationForeground},
        {"decorationbackground", Key::DecorationBackground},
    };
    const QByteArray lower = QByteArray::fromStdString(member).toLower();
    for (const auto& entry : keys) {
        if (lower == entry.lowerName)
            return entry.key;
    }
    return Key::Unknown;
}

// Words add up, so "italic underline" sets both. Italic and oblique share one setting, where the
// later word wins. Unlisted words match nothing, nor do the empty ones that double spaces produce.
void applyFontStyleWords(TextStyle& style, const QByteArray& text)
{
    for (const QByteArray& word : text.split(' ')) {
        const QByteArray lower = word.toLower();
        if (lower == "italic")
            style.setFontStyle(QFont::StyleItalic);
        else if (lower == "oblique")
            style.setFontStyle(QFont::StyleOblique);
        else if (lower == "underline")
            style.setUnderline(true);
        else if (lower == "strikeout")
            style.setStrikeOut(true);
        else if (lower == "overline")
            style.setOverline(true);
    }
}

void applyMember(TextStyle& style, Key key, const Json::Value& value)
{
    if (key == Key::Unknown)
        return;
    // Handled before the text conversion, since a size must be a JSON number: "12" in quotes is
    // ignored.
    if (key == Key::FontSize) {
        int size = 0;
        if (integerOf(value, size))
            style.setPointSize(size);
        return;
    }

    QByteArray text;
    if (!textOf(value, text))
        return;
    const QString unicode = QString::fromUtf8(text);
    switch (key) {
    case Key::Foreground:
        style.setForeground(unicode);
        break;
    case Key::Background:
        style.setBackground(unicode);
        break;
    case Key::DecorationForeground:
        style.setDecorationForeground(unicode);
        break;
    case Key::DecorationBackground:
        style.setDecorationBackground(unicode);
        break;
    case Key::FontFamily:
        style.setFontFamily(unicode);
        break;
    case Key::FontCapitalize:
        style.setCapitalization(QFont::Capitalization(lookUp(capitalizations, text.toLower(), QFont::MixedCase)));
        break;
    case Key::FontWeight:
        style.setWeight(lookUp(weights, text.toLower(), QFont::Normal));
        break;
    case Key::FontStretch:
        style.setStretch(lookUp(stretches, text.toLower(), QFont::Unstretched));
        break;
    case Key::FontStyle:
        applyFontStyleWords(style, text);
        break;
    case Key::DecorationStyle:
        style.setDecorationStyle(decorationStyleFromName(text));
        break;
    // Both have returned above; they are listed so that the switch names every Key.
    case Key::FontSize:
    case Key::Unknown:
        break;
    }
}

} // namespace

// The result is the position in decorationNames, so reordering that table changes the numbers:
// "dottedBox" is 18. The listed name "null" also gives 0, like an unknown one.
uint8_t decorationStyleFromName(const QByteArray& name)
{
    for (size_t i = 0; i < sizeof(decorationNames) / sizeof(decorationNames[0]); ++i) {
        if (name == decorationNames[i])
            return uint8_t(i);
    }
    return 0;
}

// When a key is repeated in different cases, each spelling is applied in turn: "FontSize" sorts
// before "fontSize", so the latter has the last word.
std::unique_ptr<TextStyle> readStyleEntry(const Json::Value& object, QPaintDevice* paintDevice, double charSpacing)
{
    auto style = std::make_unique<TextStyle>(paintDevice, charSpacing);
    if (!object.isObject())
        return style;
    // Member names come sorted byte by byte, so a file that repeats a key in
    // different cases always reads the same way.
    for (const std::string& member : object.getMemberNames())
        applyMember(*style, keyOf(member), object[member]);
    return style;
}
