// How far the widths of a display line are known, for the content width that
// painting keeps, and measuring the rest of them ahead of need.
#include "text/layout/DisplayLineModel.h"

#include "text/layout/RowGeometry.h"

int64_t DisplayLineModel::measuredLineEnd(int64_t displayLine) const
{
    const int64_t end = displayLineEnd(displayLine);
    // Wrapped and fixed-width rows, and rows walked by the plain measurer, are measured whole.
    if (!geometry_ || isWrapping() || isFixedWidth())
        return end;
    const int64_t known =
        geometry_->hasChunkWidths() ? geometry_->knownChunkEnd(displayLine) : positionFromDisplayLine(displayLine);
    return end - known > RowGeometry::ChunkBytes ? known : end;
}

bool DisplayLineModel::measureAhead(int64_t displayLine, int64_t chunks)
{
    if (!geometry_ || isWrapping() || isFixedWidth() || displayLine >= displayLineCount())
        return true;
    return geometry_->measureAhead(displayLine, chunks);
}
