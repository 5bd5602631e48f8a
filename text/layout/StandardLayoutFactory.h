#pragma once

#include "text/layout/LayoutFactory.h"

// The layout objects of a real editor view: a display-line model that wraps
// and converts x with the editor's fonts (through its line-layout host) and the
// line painter. The composition root installs one. GUI thread only.
class StandardLayoutFactory final : public LayoutFactory {
public:
    // Without a host: monospace cells, for views that have no fonts.
    std::unique_ptr<DisplayLineModel> createDisplayLineModel(Document* document) override;
    std::unique_ptr<DisplayLineModel> createDisplayLineModel(Document* document, const LineLayoutHost* host) override;
    std::unique_ptr<LinePainter> createLinePainter(Document* document, DisplayLineModel* lines) override;
};
