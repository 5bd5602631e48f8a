/*
 * Keeps real TextStyle objects in two maps and a vector of unique pointers and hands out raw
 * pointers to them, so the scheme has to outlive whatever took one. A test fills it through the
 * add functions, then reads or sets the public members to steer and check what a view style asks.
 * Lookups by name, by scope and by attribute word each search a container of their own, so a style
 * added for one of them is not found by the others. Measures come from the fonts unless an
 * override is set.
 */
#pragma once

#include "text/layout/LayoutColorScheme.h"
#include "text/layout/TextStyle.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// A colour scheme for view-style tests: real styles in the pinned test font,
// scope entries that score by the length of a matching scope name, and
// counters that show how often the view style asked. The language layer's own
// scheme has its tests beside it.
class ViewStyleTestScheme : public LayoutColorScheme {
public:
    static constexpr const char* family = "DejaVu Sans Mono";

    ViewStyleTestScheme() { defaultStyle_ = add("text.default"); }

    // Adding a name again replaces its style and destroys the former one, so pointers taken
    // earlier for that name end there. The same holds for attribute words.
    TextStyle* add(const QByteArray& name, int pointSize = 10)
    {
        auto& slot = named[name];
        slot = makeStyle(pointSize);
        return slot.get();
    }
    TextStyle* addAttributeStyle(uint64_t word, int pointSize)
    {
        auto& slot = attributeStyles[word];
        slot = makeStyle(pointSize);
        return slot.get();
    }
    // An entry scoring the length of a scope name of the text that equals
    // name; -1 when none does.
    TextStyle* addEntry(const QByteArray& name)
    {
        entryStyles.push_back(makeStyle(10));
        // The entry borrows its style from entryStyles. When that vector grows it moves the unique
        // pointers, not the styles, so these addresses stay good.
        entries.emplace_back(name, entryStyles.back().get());
        return entryStyles.back().get();
    }

    TextStyle* defaultStyle() const override { return defaultStyle_; }
    TextStyle* findStyle(const QByteArray& name) const override
    {
        const auto found = named.find(name);
        return found == named.end() ? nullptr : found->second.get();
    }
    // An exact match wins. Otherwise the first match in the map's byte order is taken: with
    // "Text.A" and "text.a" both added, "TEXT.A" finds "Text.A", since upper case sorts first.
    TextStyle* findStyleIgnoringCase(const QByteArray& name) const override
    {
        if (TextStyle* style = findStyle(name))
            return style;
        for (const auto& entry : named) {
            if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
                return entry.second.get();
        }
        return nullptr;
    }
    // A style that is not in the named map, such as an entry or attribute style, is answered with
    // the default's name.
    QByteArray styleName(const TextStyle* style) const override
    {
        for (const auto& entry : named) {
            if (entry.second.get() == style)
                return entry.first;
        }
        return QByteArrayLiteral("text.default");
    }
    TextStyle* styleForScopeNames(const QByteArray& scopeNames) const override
    {
        // Counted before the search, so queries that match nothing count too; the counter is
        // mutable because this method is const.
        ++scopeQueries;
        TextStyle* best = nullptr;
        int bestScore = -1;
        for (const auto& entry : entries) {
            int score = -1;
            for (const QByteArray& scope : scopeNames.split(' ')) {
                if (scope == entry.first)
                    score = scope.size();
            }
            // Strictly greater, so of two equal scores the entry added first wins. For "source.c
            // comment", an entry "source.c" scores 8 and beats "comment" with 7.
            if (score > bestScore) {
                bestScore = score;
                best = entry.second;
            }
        }
        return best;
    }
    bool scopeStylesUse(uint8_t decorationStyle) const override
    {
        if (defaultStyle_->decorationStyle() == decorationStyle)
            return true;
        return std::any_of(entries.begin(), entries.end(),
                           [decorationStyle](const auto& entry) { return entry.second->decorationStyle() == decorationStyle; });
    }
    TextStyle* styleForAttributes(uint64_t attributes) override
    {
        const auto found = attributeStyles.find(attributes);
        return found == attributeStyles.end() ? nullptr : found->second.get();
    }
    // Null until a test adds an attribute style for word 0.
    TextStyle* attributeBaseStyle() override { return styleForAttributes(0); }
    double maxAscent() const override { return ascentOverride > 0 ? ascentOverride : largest(&TextStyle::ascent); }
    double maxDescent() const override
    {
        return descentOverride > 0 ? descentOverride : largest(&TextStyle::descent);
    }
    double maxCharWidth(bool attributeStyles_) const override
    {
        double widest = 0.0;
        // Both branches yield a vector by value, which lives until the loop ends. With no style in
        // the chosen map the width is 0.
        for (const auto& entry : (attributeStyles_ ? attributeStylesAsNamed() : namedView()))
            widest = std::max(widest, entry->maxWidth());
        return widest;
    }
    int32_t zoom() const override { return zoomStep; }
    // Returns whether the step counts as changed; force makes an unchanged step count as well. The
    // styles themselves are left as they are.
    bool setZoom(int steps, bool force) override
    {
        if (steps == zoomStep && !force)
            return false;
        zoomStep = steps;
        return true;
    }
    double scale() const override { return scaleFactor; }
    QColor backgroundColor(int contentKind) const override
    {
        const TextStyle* style = defaultStyle_;
        if (contentKind == 2 && reverse)
            return style->foreground(0);
        return style->background(0);
    }
    void setReverseVideo(bool on) override { reverse = on; }

    std::map<QByteArray, std::unique_ptr<TextStyle>> named;
    std::map<uint64_t, std::unique_ptr<TextStyle>> attributeStyles;
    std::vector<std::unique_ptr<TextStyle>> entryStyles;
    std::vector<std::pair<QByteArray, TextStyle*>> entries;
    // Zero or less means no override: the value is then measured from the named styles.
    double ascentOverride = -1.0;
    double descentOverride = -1.0;
    int32_t zoomStep = 0;
    double scaleFactor = 1.0;
    bool reverse = false;
    mutable int scopeQueries = 0;

private:
    static std::unique_ptr<TextStyle> makeStyle(int pointSize)
    {
        auto style = std::make_unique<TextStyle>();
        style->setFontFamily(QString::fromLatin1(family));
        style->setPointSize(pointSize);
        style->rebuildMetrics();
        return style;
    }
    // Looks at the named styles only, and starts from 1.0 so that the result is never smaller than
    // that.
    double largest(double (TextStyle::*measure)() const) const
    {
        double value = 1.0;
        for (const auto& entry : named)
            value = std::max(value, (entry.second.get()->*measure)());
        return value;
    }
    std::vector<const TextStyle*> namedView() const
    {
        std::vector<const TextStyle*> styles;
        for (const auto& entry : named)
            styles.push_back(entry.second.get());
        return styles;
    }
    std::vector<const TextStyle*> attributeStylesAsNamed() const
    {
        std::vector<const TextStyle*> styles;
        for (const auto& entry : attributeStyles)
            styles.push_back(entry.second.get());
        return styles;
    }

    TextStyle* defaultStyle_ = nullptr;
};
