#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QChar;
class QFont;
class QFontMetricsF;
class QPaintDevice;

// The width cache of one font on one paint device, through which layout and
// painting measure text. Every width is the toolkit's advance multiplied by the
// width factor (1 + character spacing), except multi-unit runs of other than
// two units (clusterWidth), which are neither scaled nor cached. It also keeps
// whether the font shapes punctuation as it draws each mark alone.
//
// Held by shared pointer: styles whose fonts are equal share one object, so a
// font is measured once. An object is never remeasured while it is shared;
// a style that changes its font makes a new one (TextStyle::rebuildMetrics).
// GUI thread only; the caches fill while measuring.
class CharMetrics {
public:
    CharMetrics(const QFont& font, const QPaintDevice* paintDevice, double charSpacing);
    ~CharMetrics();
    CharMetrics(const CharMetrics&) = delete;
    CharMetrics& operator=(const CharMetrics&) = delete;

    void setFont(const QFont& font, const QPaintDevice* paintDevice);
    // Empties the caches and measures the font's summary widths again.
    void rebuild();

    // Width of one UTF-16 code unit; control codes measure as their abbreviation.
    double charWidth(uint16_t unit);
    double codePointWidth(uint32_t codePoint);
    // Width of a run of count units; only two-unit clusters are scaled and cached.
    double clusterWidth(const QChar* units, int count);

    double ascent() const;
    double descent() const;
    double averageWidth() const { return averageWidth_; }
    // The space's width when all printable ASCII has the space's advance, else -1.
    double fixedWidth() const { return fixedWidth_; }
    double maxWidth() const { return maxWidth_; }
    double widthFactor() const { return widthFactor_; }
    // Whether visible ASCII drawn as one string looks as it does drawn a
    // character at a time (no ligatures or contextual forms); probed once.
    bool punctuationShapesAlone();
    uint32_t tableSize() const { return tableSize_; }
    size_t clusterCacheSize() const { return clusterWidths_.size(); }

    // A full cluster cache is emptied before the next two-unit miss is stored.
    static constexpr size_t ClusterCacheLimit = 1024000;

private:
    double measureUnit(uint16_t unit) const;

    std::unique_ptr<QFontMetricsF> fontMetrics_;
    std::unique_ptr<QFont> font_;
    std::vector<double> widthTable_;
    uint32_t tableSize_ = 0;
    double fixedWidth_ = -1.0;
    double averageWidth_ = 0.0;
    double maxWidth_ = 0.0;
    double widthFactor_ = 1.0;
    int8_t punctuationShapesAlone_ = -1; // -1 until probed
    // Code points under their value; two-unit clusters under first << 16 | second.
    std::unordered_map<uint32_t, double> clusterWidths_;
};
