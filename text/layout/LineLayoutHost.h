#pragma once

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class Document;
class TextStyle;

// What a LineLayout needs of the editor whose view it lays out: the document,
// the view style's space width and style lookup, the scheme's named styles,
// the bracket and hot-spot highlights and the hidden regions. The editor core
// implements it (it sits above this layer); tests implement it directly.
// Answers describe the view as it is while one layout runs. GUI thread only.
class LineLayoutHost {
public:
    // The cells a character takes on a grid of equal cells (0, 1 or 2).
    using GridColumns = int (*)(uint32_t codePoint);

    virtual ~LineLayoutHost();

    virtual Document* document() const = 0;
    virtual double spaceWidth() const = 0;
    // The scheme's style of that name, or its default style; never null.
    virtual TextStyle* schemeStyle(const QString& name) const = 0;
    // The view style's style for a document position; the default style here.
    virtual TextStyle* styleAt(int64_t position) const;

    // Bracket highlight ranges [start, end) and the key of their style
    // ("pair.highlight", or "pair.error" for an unmatched bracket).
    virtual std::vector<std::pair<int64_t, int64_t>> bracketRanges() const;
    virtual QString bracketStyleKey() const;
    // The hot-spot range, {-1, -1} when there is none.
    virtual std::pair<int64_t, int64_t> hotSpot() const;

    // The kind of the hidden region at position (0 when visible) and, in *end,
    // where that region ends or, when visible, where visibility may next change.
    // Without hidden regions: kind 0 up to the document's end.
    virtual uint32_t hiddenRegionAt(int64_t position, int64_t* end) const;
    // The text of a language's fold rule (slot 0: the document's language);
    // empty when the rule is unknown or has no text.
    virtual QString foldRuleText(int32_t languageSlot, int32_t ruleIndex) const;

    // Whether a position beyond a row's end may keep columns of virtual space.
    virtual bool allowsVirtualSpace() const;

    // Text laid out on a grid of cells one space wide, as a terminal's screen
    // is: every character then takes the cells this answers, whatever its
    // glyph's width, so that a row of the view is a row of the screen. Null
    // when characters are as wide as their glyphs.
    virtual GridColumns gridColumns() const;
};
