#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <cstdint>

// One margin left of the text: its kind, border, cursor, alignment and width
// packed into two words, the markers it shows, and the zoom step at which its
// width was last adjusted. Held by the view style, left to right; the editor
// finds a margin by its name. GUI thread only.
struct ViewMargin {
    enum Border { NoBorder = 0, DotsBorder = 1, LineBorder = 2 };
    enum Cursor { ArrowCursor = 2, ReverseArrowCursor = 7 };
    enum Alignment { AlignLeft = 0, AlignRight = 1, AlignCenter = 2 };

    static constexpr int32_t MaxWidth = 0xFFF;
    static constexpr int32_t MaxPadding = 0x3FF;

    QByteArray name;
    int16_t zoomAtAdjust = 0;
    // Bits 0-3 type, 4-6 border, 7-10 cursor, 11-12 alignment, 13 track
    // change, 14 track selection, 15 visible.
    uint16_t flags = 0x8B84;
    uint32_t mask = 0xFFFFFFFFu;
    // Bits 0-11 width, 12-21 right padding, 22-31 left padding.
    uint32_t widths = 0;

    int32_t type() const { return flags & 0xF; }
    int32_t border() const { return (flags >> 4) & 0x7; }
    int32_t cursor() const { return (flags >> 7) & 0xF; }
    int32_t alignment() const { return (flags >> 11) & 0x3; }
    bool trackChange() const { return flags & (1u << 13); }
    bool trackSelection() const { return flags & (1u << 14); }
    bool visible() const { return flags & (1u << 15); }
    int32_t width() const { return static_cast<int32_t>(widths & 0xFFF); }
    int32_t rightPadding() const { return static_cast<int32_t>((widths >> 12) & 0x3FF); }
    int32_t leftPadding() const { return static_cast<int32_t>((widths >> 22) & 0x3FF); }

    void setType(int32_t type);
    void setBorder(int32_t border);
    void setCursor(int32_t cursor);
    void setAlignment(int32_t alignment);
    void setTrackChange(bool on);
    void setTrackSelection(bool on);
    void setVisible(bool on);
    // Each is clamped to what its field holds.
    void setWidth(int32_t width);
    void setRightPadding(int32_t padding);
    void setLeftPadding(int32_t padding);

    int32_t totalWidth() const { return width() + leftPadding() + rightPadding(); }
    bool isShown() const { return visible() && totalWidth() != 0; }
    // The colour-scheme style of the margin's background; empty for an unknown type.
    QByteArray themeKey() const;

    // Takes the members that the map holds ("name", "visible", "type",
    // "border", "cursor", "alignment", "trackChange", "trackSelection", "width",
    // "leftPadding", "rightPadding", "mask"); keywords it does not know give
    // the fallbacks: symbol type, no border, reverse arrow, centred.
    void apply(const QVariantMap& map);
};
