#pragma once

#include "text/layout/WrapMeasurer.h"

#include <memory>

class LineLayout;
class LineLayoutHost;

// Wrapping with the widths the view draws: the host's styles through a
// LineLayout, so tabs, control characters, clusters and characters beyond
// the BMP take the room they take on screen. One layout serves a whole pass;
// an advance outside a pass lays out on its own. The host must outlive it.
// GUI thread only.
class LineLayoutWrapMeasurer final : public WrapMeasurer {
public:
    explicit LineLayoutWrapMeasurer(const LineLayoutHost& host);
    ~LineLayoutWrapMeasurer() override;

    double advance(const Document& document, int64_t position, int64_t end, double x,
                   int64_t* next) const override;
    // The widest of a tab, a control character's name and the default style's widest glyph.
    double widestByte() const override;
    double plainByteWidth() const override;
    double spaceWidth() const override;
    void beginPass() const override;
    void endPass() const override;

private:
    const LineLayoutHost& host_;
    mutable std::unique_ptr<LineLayout> passLayout_;
    mutable int passDepth_ = 0;
};
