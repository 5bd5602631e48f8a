#pragma once

#include "text/layout/LineLayoutHost.h"


class Editor;

// The editor as its rows' line layout sees it: its document, the view
// style's space width and styles, the hidden regions of its display-line
// model and its virtual-space setting. Bracket and hot-spot highlights are
// not kept by the editor yet, so there are none. Without a colour scheme the
// styles are one monospace style of the system's fixed font.
class EditorLineLayoutHost final : public LineLayoutHost {
public:
    explicit EditorLineLayoutHost(Editor* editor);
    ~EditorLineLayoutHost() override;

    Document* document() const override;
    double spaceWidth() const override;
    TextStyle* schemeStyle(const QString& name) const override;
    TextStyle* styleAt(int64_t position) const override;
    uint32_t hiddenRegionAt(int64_t position, int64_t* end) const override;
    bool allowsVirtualSpace() const override;
    GridColumns gridColumns() const override;

private:
    Editor* editor_;
};
