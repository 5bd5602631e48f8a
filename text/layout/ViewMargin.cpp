/*
 * Packs the settings of one margin into two integers: flags for type, border, cursor, alignment
 * and three switches, widths for the width and both paddings. Each packed setter rewrites its own
 * field through a helper that leaves the other bits alone, and apply() feeds the setters from a
 * map, turning keywords into numbers first. The shifts and masks in the setters are the bit
 * layout; the fields fill 16 and 32 bits without a gap, so none can grow without taking bits from
 * another.
 */
#include "text/layout/ViewMargin.h"

#include "app/Tovik.h"

#include <algorithm>

namespace {

// A value too large for the field is cut to its low bits, not clamped: 17 in a four-bit field is
// stored as 1. Setting border 2 on flags 0x8013 clears them to 0x8003 and gives 0x8023.
uint16_t withField(uint16_t flags, int shift, uint16_t fieldMask, int32_t value)
{
    const uint16_t cleared = static_cast<uint16_t>(flags & ~(fieldMask << shift));
    return static_cast<uint16_t>(cleared | ((static_cast<uint16_t>(value) & fieldMask) << shift));
}

uint16_t withBit(uint16_t flags, int bit, bool on)
{
    return on ? static_cast<uint16_t>(flags | (1u << bit)) : static_cast<uint16_t>(flags & ~(1u << bit));
}

// Clamps instead of cutting: 5000 in the 12-bit width becomes 4095, and -3 becomes 0. The shifts
// are done unsigned because the left padding reaches up to bit 31.
uint32_t withWidthField(uint32_t widths, int shift, uint32_t fieldMask, int32_t value)
{
    const uint32_t clamped = static_cast<uint32_t>(std::max<int32_t>(0, std::min<int32_t>(value, int32_t(fieldMask))));
    return (widths & ~(fieldMask << shift)) | (clamped << shift);
}

// Matches exactly, case included; a word that is not in the table, or an empty one, gives the
// symbol type.
int32_t typeOfKeyword(const QString& word)
{
    struct Entry {
        const char* word;
        int32_t type;
    };
    static const Entry entries[] = {
        {"blank", Tovik::MarginBlank},   {"fold", Tovik::MarginFold}, {"number", Tovik::MarginNumber},
        {"symbol", Tovik::MarginSymbol}, {"text", Tovik::MarginText}, {"timestamp", Tovik::MarginTimestamp},
    };
    for (const Entry& entry : entries) {
        if (word == QLatin1String(entry.word))
            return entry.type;
    }
    return Tovik::MarginSymbol;
}

// Any other word, an empty one included, means no border.
int32_t borderOfKeyword(const QString& word)
{
    if (word == QLatin1String("dots"))
        return ViewMargin::DotsBorder;
    if (word == QLatin1String("line"))
        return ViewMargin::LineBorder;
    return ViewMargin::NoBorder;
}

int32_t alignmentOfKeyword(const QString& word)
{
    if (word == QLatin1String("left"))
        return ViewMargin::AlignLeft;
    if (word == QLatin1String("right"))
        return ViewMargin::AlignRight;
    return ViewMargin::AlignCenter;
}

} // namespace

void ViewMargin::setType(int32_t type)
{
    flags = withField(flags, 0, 0xF, type);
}

void ViewMargin::setBorder(int32_t border)
{
    flags = withField(flags, 4, 0x7, border);
}

void ViewMargin::setCursor(int32_t cursor)
{
    flags = withField(flags, 7, 0xF, cursor);
}

void ViewMargin::setAlignment(int32_t alignment)
{
    flags = withField(flags, 11, 0x3, alignment);
}

void ViewMargin::setTrackChange(bool on)
{
    flags = withBit(flags, 13, on);
}

void ViewMargin::setTrackSelection(bool on)
{
    flags = withBit(flags, 14, on);
}

void ViewMargin::setVisible(bool on)
{
    flags = withBit(flags, 15, on);
}

void ViewMargin::setWidth(int32_t width)
{
    widths = withWidthField(widths, 0, 0xFFF, width);
}

void ViewMargin::setRightPadding(int32_t padding)
{
    widths = withWidthField(widths, 12, 0x3FF, padding);
}

void ViewMargin::setLeftPadding(int32_t padding)
{
    widths = withWidthField(widths, 22, 0x3FF, padding);
}

// The four-bit type field has room for more values than the named types; those others give an
// empty key.
QByteArray ViewMargin::themeKey() const
{
    switch (type()) {
    case Tovik::MarginBlank:
        return QByteArrayLiteral("margin.blank");
    case Tovik::MarginFold:
        return QByteArrayLiteral("margin.fold");
    case Tovik::MarginNumber:
        return QByteArrayLiteral("margin.number");
    case Tovik::MarginSymbol:
        return QByteArrayLiteral("margin.symbol");
    case Tovik::MarginText:
        return QByteArrayLiteral("margin.text");
    case Tovik::MarginTimestamp:
        return QByteArrayLiteral("margin.timestamp");
    default:
        return QByteArray();
    }
}

// Changes only the settings whose key is in the map, so a partial map can be laid over earlier
// settings. A value that is present but does not convert still counts: toInt() gives 0, and the
// width becomes 0.
void ViewMargin::apply(const QVariantMap& map)
{
    const auto has = [&map](const char* key) { return map.contains(QLatin1String(key)); };
    const auto at = [&map](const char* key) { return map.value(QLatin1String(key)); };
    if (has("name"))
        name = at("name").toString().toUtf8();
    if (has("visible"))
        setVisible(at("visible").toBool());
    if (has("type"))
        setType(typeOfKeyword(at("type").toString()));
    if (has("border"))
        setBorder(borderOfKeyword(at("border").toString()));
    // Any word other than arrow selects ReverseArrowCursor.
    if (has("cursor"))
        setCursor(at("cursor").toString() == QLatin1String("arrow") ? ArrowCursor : ReverseArrowCursor);
    if (has("alignment"))
        setAlignment(alignmentOfKeyword(at("alignment").toString()));
    if (has("trackChange"))
        setTrackChange(at("trackChange").toBool());
    if (has("trackSelection"))
        setTrackSelection(at("trackSelection").toBool());
    if (has("width"))
        setWidth(at("width").toInt());
    if (has("leftPadding"))
        setLeftPadding(at("leftPadding").toInt());
    if (has("rightPadding"))
        setRightPadding(at("rightPadding").toInt());
    // Read as 64 bits so that a mask with bit 31 set, such as 4294967295, survives the conversion;
    // the cast keeps the low 32 bits, so -1 sets them all.
    if (has("mask"))
        mask = static_cast<uint32_t>(at("mask").toLongLong());
}
