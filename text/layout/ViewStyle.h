#pragma once

#include <cstdint>
#include <vector>

class Document;

// The measured look of one editor view: line height, margins and the text
// area's insets. The editor holds one by value and reads these values for its
// geometry; the painting side fills them from the colour scheme's fonts
// (refreshMetrics). GUI thread only.
class ViewStyle {
public:
    struct Margin {
        int32_t type = 0;  // the margin's kind (line numbers, symbols, fold, ...)
        int32_t width = 0; // pixels, padding included
        bool visible = true;
    };

    ViewStyle();
    virtual ~ViewStyle();

    void setDocument(Document* document) { document_ = document; }
    Document* document() const { return document_; }

    // Rebuilds the line metrics; the painting side overrides it.
    virtual void refreshMetrics();

    int32_t lineHeight = 16;
    int32_t maxMarkerHeight = 16;
    // Where the text starts: the widths of the margins on the left.
    int32_t leftMarginsWidth = 0;
    int32_t leftTextMargin = 1;
    int32_t rightTextMargin = 1;
    // Marker numbers whose symbols are drawn in the text area rather than in a margin.
    uint32_t inTextMarkerMask = 0;
    int32_t technology = 0;
    double averageCharWidth = 8.0;
    double spaceWidth = 8.0;
    // The extra space between column groups of the fixed-width (hex) layout.
    double gapWidth = 4.0;
    // Set by the editor for terminal content; the metrics follow it.
    bool terminal = false;
    std::vector<Margin> margins;

    // A visible margin of that type with a width.
    bool hasVisibleMargin(int32_t type) const;

private:
    Document* document_ = nullptr;
};
